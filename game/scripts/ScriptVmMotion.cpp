// The opcode rows of motion and aim: paths, move commands, pushes, velocity and placing, facing
// and turning, with the methods behind them. The rows only set the object's fields and plan
// moves; ObjectMotion moves the object after its script.
//
// Every clamp of a turn is written out by hand: a negative rate would give crossed bounds,
// and such a turn is simply no turn.
#include "game/scripts/ScriptVm.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "engine/core/Math.h"
#include "game/scripts/ObjectMotion.h"
#include "game/scripts/ScriptMath.h"
#include "game/scripts/ScriptRuntime.h"

namespace Qel::Game::Scripts {

using Engine::Vector2;
using Engine::Vector3;
using Formats::Instruction;
using Formats::OperandGroup;
using Objects::QelObject;

namespace {

// Tick is the seconds of one script tick; rates given per second are multiplied by it to get the
// amount applied in one run of a row.
constexpr float Tick = ScriptRuntime::TickSeconds;
// A plain bit of Flags that follow_path sets from its first flags' bit 0; scripts test it.
constexpr std::int32_t FollowPathMark = 0x200;
// The flags a new demo path clears: FlagPathPushes, FlagNoTurning and FlagPathOnce.
constexpr std::int32_t BetaPathKeeps = static_cast<std::int32_t>(0xF7FEFBFFu);
// The most avoid_objects turns away from one object in a tick.
constexpr float AvoidTurn = 6.0000005f;
// Aim and aim_pitch_target look this far above the target.
constexpr float AimAbove = 3.0f;
constexpr float BoltSpeed = 75.0f;
constexpr std::int32_t BoltTouchDamage = 10;

// x within [-step, step]; nothing at all for a step below 0.
float Clamped(float x, float step) {
    // The test is written as !(step > 0), so a zero step or a NaN step also returns 0. With step
    // 5: x = 12 gives 5, x = -7 gives -5 and x = 3 gives 3.
    if (!(step > 0)) return 0.0f;
    if (x < -step) return -step;
    if (x > step) return step;
    return x;
}

// atan2 in degrees.
float Atan2(float y, float x) {
    return Engine::Degrees(std::atan2(y, x));
}

float Horizontal(Vector3 v) {
    // Only X and Y are used. Atan2 pairs this length with a height difference to get a pitch
    // angle.
    return std::sqrt(v.X * v.X + v.Y * v.Y);
}

void SetBit(std::int32_t& flags, std::int32_t bit, bool on) {
    // Sets the bit when on is true and clears it otherwise. Other bits of flags are kept.
    flags = on ? (flags | bit) : (flags & ~bit);
}

float F(const Instruction& ins, std::size_t i) {
    return ScriptMath::F(ins.Operands, i);
}

std::int32_t I(const Instruction& ins, std::size_t i) {
    return ScriptMath::I(ins.Operands, i);
}

// Sends the object to its MoveDestination with the move command, off its path.
void MoveTo(ScriptVm& vm, QelObject& obj, std::int32_t command) {
    // Path is cleared together with the new command, so the object leaves any path it was
    // following. PlanMove is called last so that it sees the new command and the MoveDestination
    // the caller set before.
    obj.MoveCommand = command;
    obj.Path = 0;
    vm.Runtime().Motion.PlanMove(obj);
}

void Paths(ScriptVm& vm) {
    vm.Register(2, [](ScriptVm& v, QelObject& obj, const Instruction& ins) {
        v.FollowPath(obj, ins.Operands);
        return ins.Next;
    });
    vm.Register(20, [](ScriptVm&, QelObject& obj, const Instruction& ins) {
        obj.Path = 0;
        return ins.Next;
    });
    vm.Register(21, [](ScriptVm&, QelObject& obj, const Instruction& ins) {
        // Only the low 16 bits of the operand are kept, read as a signed value. For example, an
        // operand of 65534 gives 0xFFFE, which is -2.
        const auto stop = static_cast<std::int16_t>(static_cast<std::uint32_t>(I(ins, 0)) & 0xFFFFu);
        // A stop of -2 stops the path at the current path time, rounded. Any other value is used
        // as the stop frame as given.
        obj.PathStop = stop == -2 ? ScriptMath::Round(obj.PathTime) : stop;
        return ins.Next;
    });
    vm.Register(28, [](ScriptVm& v, QelObject&, const Instruction& ins) {
        v.Runtime().Rounds.GuideLastMortar(I(ins, 0));
        return ins.Next;
    });
    vm.Register(91, [](ScriptVm& v, QelObject& obj, const Instruction& ins) {
        // Value resolves the operand for obj, so the speed may come from a variable instead of a
        // literal.
        obj.PathSpeed = v.Value(obj, ScriptMath::At(ins.Operands, 0));
        return ins.Next;
    });
    vm.Register(124, [](ScriptVm&, QelObject& obj, const Instruction& ins) {
        obj.PathYawOffset = F(ins, 0);
        return ins.Next;
    });
    vm.Register(164, [](ScriptVm&, QelObject& obj, const Instruction& ins) {
        // An argument of 0 only clears the flag. The PathSpeeds table and PathSpeed keep their
        // current values.
        if (I(ins, 0) == 0) {
            obj.Flags &= ~QelObject::FlagPathSpeedByVuzo;
            return ins.Next;
        }
        // Each element of PathSpeeds is filled from the list in order, and the size of the array
        // sets how many entries are read.
        const OperandGroup& speeds = ScriptMath::L(ins.Operands, 1);
        for (std::size_t i = 0; i < obj.PathSpeeds.size(); ++i)
            obj.PathSpeeds[i] = ScriptMath::F(speeds, i);
        // The third table entry becomes the current speed at once, before any later update picks
        // another entry.
        obj.PathSpeed = obj.PathSpeeds[2];
        obj.Flags |= QelObject::FlagPathSpeedByVuzo;
        return ins.Next;
    });
    vm.Register(302, [](ScriptVm& v, QelObject& obj, const Instruction& ins) {
        v.FollowBetaPath(obj, I(ins, 0));
        return ins.Next;
    });
}

void MoveCommands(ScriptVm& vm) {
    vm.Register(6, [](ScriptVm&, QelObject& obj, const Instruction& ins) {
        obj.MoveCommand = ObjectMotion::ChaseMove;
        return ins.Next;
    });
    vm.Register(43, [](ScriptVm& v, QelObject& obj, const Instruction& ins) {
        ScriptRuntime& r = v.Runtime();
        // The row does nothing when obj is not in the current arena. Its destination and command
        // stay as they were.
        if (obj.Arena != r.CurrentArena) return ins.Next;
        obj.MoveDestination = r.NearTargetDestination(obj, F(ins, 0), F(ins, 1));
        MoveTo(v, obj, ObjectMotion::NearTargetMove);
        return ins.Next;
    });
    vm.Register(75, [](ScriptVm&, QelObject& obj, const Instruction& ins) {
        obj.MoveCommand = 0;
        return ins.Next;
    });
    vm.Register(78, [](ScriptVm& v, QelObject& obj, const Instruction& ins) {
        obj.MoveDestination = ScriptMath::V(ins.Operands, 0);
        MoveTo(v, obj, ObjectMotion::PointMove);
        return ins.Next;
    });
    vm.Register(88, [](ScriptVm&, QelObject& obj, const Instruction& ins) {
        // A mode of 2 stops the object: no command and zero speed. Any other mode starts the
        // forward move and stores the mode as its parameter. Every mode leaves the path.
        const std::int32_t m = I(ins, 0);
        obj.Path = 0;
        if (m == 2) {
            obj.MoveCommand = 0;
            obj.Speed = 0;
        } else {
            obj.MoveCommand = ObjectMotion::ForwardMove;
            obj.MoveParameter = m;
        }
        return ins.Next;
    });
    vm.Register(167, [](ScriptVm& v, QelObject& obj, const Instruction& ins) {
        const QelObject* bomb = v.Bomb();
        // With no bomb, the row does nothing.
        if (bomb == nullptr) return ins.Next;
        const float distance = F(ins, 0);
        Vector2 d{obj.Position.X - bomb->Position.X, obj.Position.Y - bomb->Position.Y};
        // d points from the bomb to obj and is normalized only when it is not zero. An object
        // standing on the bomb keeps d at zero, so its destination is the bomb's own X and Y.
        if (d.X != 0 || d.Y != 0) d = Vector2::Normalize(d);
        const float r = 2 * v.Runtime().Random.NextSingle() - 1;
        // side is a random sideways offset along (d.Y, -d.X), at right angles to d. Its size is at
        // most 6, or at most distance when distance is smaller. For example, with d = (1, 0),
        // distance 10 and r = 0.5, side is 3 and the destination is the bomb plus (10, -3).
        const float side = r * std::fmin(6.0f, distance);
        obj.MoveDestination = {bomb->Position.X + distance * d.X + side * d.Y,
                               bomb->Position.Y + distance * d.Y - side * d.X,
                               bomb->Position.Z + 2.5f + obj.HeightOffset};
        MoveTo(v, obj, ObjectMotion::PointMove);
        return ins.Next;
    });
}

void Pushes(ScriptVm& vm) {
    vm.Register(39, [](ScriptVm& v, QelObject& obj, const Instruction& ins) {
        // The push is added along the facing. Its size is the resolved operand, and it builds on
        // earlier pushes in the same tick.
        const Vector2 f = ScriptMath::FromAngle(obj.Yaw) * v.Value(obj, ScriptMath::At(ins.Operands, 0));
        obj.Push.X += f.X;
        obj.Push.Y += f.Y;
        return ins.Next;
    });
    vm.Register(79, [](ScriptVm&, QelObject& obj, const Instruction& ins) {
        obj.Position = ScriptMath::V(ins.Operands, 0);
        return ins.Next;
    });
    vm.Register(80, [](ScriptVm&, QelObject& obj, const Instruction& ins) {
        // Exactly these sums, which are not a rotation of (a, b).
        const Vector2 f = ScriptMath::FromAngle(obj.Yaw);
        const float k = f.X, s = f.Y;
        const float a = F(ins, 0), b = F(ins, 1), c = F(ins, 2);
        // When FromAngle gives (1, 0), the row adds (-a, -b, c). The velocity is added to, not
        // replaced.
        obj.Velocity += Vector3{-a * k - b * s, -b * k - a * s, c};
        return ins.Next;
    });
    vm.Register(81, [](ScriptVm& v, QelObject& obj, const Instruction& ins) {
        // A first operand of 1 scales the amount by Tick; any other value applies it in full. The
        // push follows HitDirection, not Yaw.
        const float k = I(ins, 0) == 1 ? Tick : 1.0f;
        const Vector2 f =
            ScriptMath::FromAngle(obj.HitDirection) * (k * v.Value(obj, ScriptMath::At(ins.Operands, 1)));
        obj.Velocity.X += f.X;
        obj.Velocity.Y += f.Y;
        return ins.Next;
    });
    vm.Register(93, [](ScriptVm&, QelObject& obj, const Instruction& ins) {
        // Divided by the sum of the absolute components, not by the length.
        const Vector3 d = ScriptMath::V(ins.Operands, 1) - obj.Position;
        // A target of zero distance adds nothing and also avoids dividing by zero. For example, d
        // = (3, -4, 0) gives sum 7, and a speed of 14 adds (6, -8, 0), which has length 10 and not
        // 14.
        const float sum = std::fabs(d.X) + std::fabs(d.Y) + std::fabs(d.Z);
        if (sum > 0) obj.Velocity += d * (F(ins, 0) / sum);
        return ins.Next;
    });
    vm.Register(157, [](ScriptVm& v, QelObject& obj, const Instruction& ins) {
        const QelObject* o = v.FirstOther(obj, ScriptMath::At(ins.Operands, 0), I(ins, 1));
        if (o == nullptr) return ins.Next;
        const Vector3 d = obj.Position - o->Position;
        // When both positions are the same there is no direction. The row then returns and keeps
        // the velocity and the path as they were.
        if (d == Vector3{}) return ins.Next;
        // The velocity is replaced, not added to, and points from o toward obj. The path is
        // cleared as well, so no path steers the object after the push.
        obj.Velocity = Vector3::Normalize(d) * F(ins, 2);
        obj.Path = 0;
        return ins.Next;
    });
    vm.Register(170, [](ScriptVm& v, QelObject& obj, const Instruction& ins) {
        obj.Velocity += v.Runtime().Vuzo.Velocity() * F(ins, 0);
        return ins.Next;
    });
    vm.Register(180, [](ScriptVm&, QelObject& obj, const Instruction& ins) {
        const OperandGroup& list = ScriptMath::L(ins.Operands, 0);
        // The list is read before this check, but it is only used when a live Linked object
        // exists.
        if (obj.Linked == nullptr || obj.Linked->Dead) return ins.Next;
        obj.Position = obj.Linked->Position;
        // The offset is added only when the first element is nonzero. It is added as given,
        // without turning it by the yaw of either object.
        if (ScriptMath::I(list, 0) != 0) obj.Position += ScriptMath::V(list, 1);
        return ins.Next;
    });
    vm.Register(187, [](ScriptVm& v, QelObject& obj, const Instruction& ins) {
        Engine::Random& random = v.Runtime().Random;
        // The direction a is a random angle in degrees. p and q scale the horizontal and vertical
        // amounts by factors taken from NextSingle() + 0.5.
        const float a = 360 * random.NextSingle();
        const float p = random.NextSingle() + 0.5f;
        const float q = random.NextSingle() + 0.5f;
        const Vector2 f = ScriptMath::FromAngle(a) * (F(ins, 0) * p);
        obj.Velocity += Vector3{f.X, f.Y, q * F(ins, 1)};
        return ins.Next;
    });
    vm.Register(189, [](ScriptVm& v, QelObject& obj, const Instruction& ins) {
        v.LobToVuzo(obj, ScriptMath::L(ins.Operands, 0));
        return ins.Next;
    });
    vm.Register(200, [](ScriptVm& v, QelObject& obj, const Instruction& ins) {
        Vector3 d = ScriptMath::V(ins.Operands, 1) - obj.Position;
        if ((obj.Flags & QelObject::FlagGravity) != 0) d.Z = 0;
        const float sum = std::fabs(d.X) + std::fabs(d.Y) + std::fabs(d.Z);
        // Closeness is measured by the sum of absolute components. The row returns what Branch
        // gives for true instead of ins.Next.
        if (sum < 0.5f) return v.Branch(obj, ins, true);
        // s points toward the point, and the sum of its absolute components is speed times Tick.
        // For example, if d = (3, 0, 0) and speed times Tick is 1.5, then s is (1.5, 0, 0).
        const Vector3 s = d * ((F(ins, 0) * Tick) / std::fmax(0.1f, sum));
        // No axis steps past the point.
        const Vector3 step{Clamped(s.X, std::fabs(d.X)), Clamped(s.Y, std::fabs(d.Y)),
                           Clamped(s.Z, std::fabs(d.Z))};
        // The clamped step, multiplied by 30, is added to Push. Velocity and Position are left
        // alone.
        obj.Push += step * 30.0f;
        return ins.Next;
    });
    vm.Register(201, [](ScriptVm&, QelObject& obj, const Instruction& ins) {
        // The push is turned F(ins, 1) degrees away from the facing, so an angle of 90 pushes
        // sideways.
        const Vector2 f = ScriptMath::FromAngle(obj.Yaw + F(ins, 1)) * F(ins, 0);
        obj.Push.X += f.X;
        obj.Push.Y += f.Y;
        return ins.Next;
    });
    vm.Register(211, [](ScriptVm&, QelObject& obj, const Instruction& ins) {
        obj.Velocity = {};
        return ins.Next;
    });
    vm.Register(226, [](ScriptVm&, QelObject& obj, const Instruction& ins) {
        // V reads the pivot from the start of the operands, so the speed and gain follow it at
        // positions 3 and 4.
        obj.SwingPivot = ScriptMath::V(ins.Operands, 0);
        obj.SwingSpeed = F(ins, 3);
        obj.SwingGain = F(ins, 4);
        obj.SwingYaw = obj.Yaw;
        // The length is the height of the pivot above the object at the moment the swing starts.
        // The starting yaw is saved next to it.
        obj.SwingLength = obj.SwingPivot.Z - obj.Position.Z;
        obj.Flags |= QelObject::FlagSwinging;
        return ins.Next;
    });
}

void Facing(ScriptVm& vm) {
    vm.Register(8, [](ScriptVm&, QelObject& obj, const Instruction& ins) {
        // The facing is an integer number of degrees, wrapped.
        obj.Yaw = ScriptMath::Wrap360(static_cast<float>(I(ins, 0)));
        return ins.Next;
    });
    vm.Register(40, [](ScriptVm& v, QelObject& obj, const Instruction& ins) {
        // The turn rate is scaled by Tick, so this row turns by rate times Tick on each run.
        obj.Yaw = ScriptMath::Wrap360(obj.Yaw + v.Value(obj, ScriptMath::At(ins.Operands, 0)) * Tick);
        return ins.Next;
    });
    vm.Register(60, [](ScriptVm& v, QelObject& obj, const Instruction& ins) {
        // The object snaps to face the target position without any limit on the turn.
        obj.Yaw = obj.YawTo(v.Runtime().TargetPosition);
        return ins.Next;
    });
    vm.Register(101, [](ScriptVm& v, QelObject& obj, const Instruction& ins) {
        // An accuracy of 100 returns before any random scatter. Distant keeps the yaw while the
        // target is within 2 units horizontally.
        v.Aim(obj, 100, ScriptVm::Aiming::Distant);
        return ins.Next;
    });
    vm.Register(104, [](ScriptVm& v, QelObject& obj, const Instruction& ins) {
        v.Aim(obj, F(ins, 0), ScriptVm::Aiming::Always);
        return ins.Next;
    });
    vm.Register(105, [](ScriptVm& v, QelObject& obj, const Instruction& ins) {
        v.TurnToTarget(obj, F(ins, 0), F(ins, 1), F(ins, 2), F(ins, 3), F(ins, 4));
        return ins.Next;
    });
    vm.Register(122, [](ScriptVm&, QelObject& obj, const Instruction& ins) {
        // The pitch is not wrapped.
        obj.Pitch += Clamped(ScriptMath::WrapAngle(F(ins, 1) - obj.Pitch), F(ins, 0) * Tick);
        return ins.Next;
    });
    vm.Register(126, [](ScriptVm& v, QelObject& obj, const Instruction& ins) {
        const Vector3 d = v.Runtime().TargetPosition - obj.Position;
        // The pitch aims AimAbove above the target. A target straight overhead still gives a
        // defined angle, because Atan2 accepts a zero horizontal length.
        obj.Pitch = Atan2(d.Z + AimAbove, Horizontal(d));
        return ins.Next;
    });
    vm.Register(134, [](ScriptVm& v, QelObject& obj, const Instruction& ins) {
        // The roll turns at a rate scaled by Tick, in the same way as row 40 turns the yaw.
        obj.Roll = ScriptMath::Wrap360(obj.Roll + v.Value(obj, ScriptMath::At(ins.Operands, 0)) * Tick);
        return ins.Next;
    });
    vm.Register(193, [](ScriptVm& v, QelObject& obj, const Instruction& ins) {
        const OperandGroup& list = ScriptMath::L(ins.Operands, 0);
        const std::int32_t mode = ScriptMath::I(list, 0);
        if (mode == 1 || mode == 2) {
            const Vector3 u = obj.Velocity;
            // A velocity along one axis only leaves the facing alone.
            if (u.X != 0 && u.Y != 0) {
                // Mode 1 faces along the velocity in X and Y.
                obj.Yaw = ScriptMath::Wrap360(Atan2(u.Y, u.X));
                // Mode 2 also sets the pitch, but only when the velocity has a vertical part.
                if (mode == 2 && u.Z != 0) obj.Pitch = Atan2(u.Z, Horizontal(u));
            }
        } else if (mode == 3) {
            // Mode 3 copies the yaw of the first other object that matches. Nothing changes when
            // there is none.
            if (const QelObject* o = v.FirstOther(obj, ScriptMath::At(list, 1), -1)) obj.Yaw = o->Yaw;
        }
        return ins.Next;
    });
    vm.Register(204, [](ScriptVm& v, QelObject& obj, const Instruction& ins) {
        ScriptRuntime& r = v.Runtime();
        const Formats::Box bounds = r.GetWorldBounds(obj);
        for (const QelObject* o : r.GetArenaObjects(obj)) {
            // Objects with either not-solid flag set never turn obj away.
            if ((o->Flags & (QelObject::FlagNotSolid | QelObject::FlagNotSolid2)) != 0) continue;
            if (!ScriptMath::Intersects(bounds, r.GetWorldBounds(*o))) continue;
            // a is the signed angle from the current yaw to the direction that points away from o.
            // For example, a = 30 turns 6.0000005 degrees, and a = -4 turns -4 degrees.
            const float a = ScriptMath::WrapAngle(obj.YawTo(o->Position) + 180 - obj.Yaw);
            // The yaw is updated inside the loop, so each later overlap is measured from the yaw
            // already turned.
            obj.Yaw = ScriptMath::Wrap360(obj.Yaw + ScriptMath::Sign(a) * std::fmin(AvoidTurn, std::fabs(a)));
        }
        return ins.Next;
    });
    vm.Register(235, [](ScriptVm& v, QelObject& obj, const Instruction& ins) {
        // With no height, only the yaw turns and the pitch is left as it is.
        v.TurnToTarget(obj, F(ins, 0), F(ins, 1), F(ins, 2), F(ins, 3), std::nullopt);
        return ins.Next;
    });
    vm.Register(246, [](ScriptVm&, QelObject& obj, const Instruction& ins) {
        const std::int32_t mode = I(ins, 0);
        const QelObject* linked = obj.Linked;
        // Bit 0 of the mode is required. A missing or dead linked object means no turn.
        if ((mode & 0x1) == 0 || linked == nullptr || linked->Dead) return ins.Next;
        const float step = F(ins, 1) * Tick;
        obj.Yaw = ScriptMath::Wrap360(
            obj.Yaw + Clamped(ScriptMath::WrapAngle(obj.YawTo(linked->Position) - obj.Yaw), step));
        if ((mode & 0x80) != 0) {
            const Vector3 d = linked->Position - obj.Position;
            // The pitch aim adds HeightOffset to the height difference. It shares the same
            // per-tick step with the yaw.
            const float want = Atan2(d.Z + obj.HeightOffset, Horizontal(d));
            obj.Pitch += Clamped(ScriptMath::WrapAngle(want - obj.Pitch), step);
        }
        return ins.Next;
    });
}

} // namespace

void ScriptVm::RegisterMotionRows() {
    // Each group registers its own opcode rows on this VM.
    Paths(*this);
    MoveCommands(*this);
    Pushes(*this);
    Facing(*this);
}

void ScriptVm::FollowPath(QelObject& obj, const OperandGroup& operands) {
    const std::int32_t path = ScriptMath::I(operands, 0);
    const ObjectMotion& motion = runtime_->Motion;
    // The path must pass PathKeys. Later in this method, PathLastFrame and PathPosition are
    // dereferenced without a check, so they rely on having a value for any path that PathKeys
    // accepts.
    const std::optional<std::int32_t> keys = motion.PathKeys(path);
    // No path, or one the reader refuses: the current path ends and the object stays put.
    if (path == 0 || !keys) {
        obj.Path = 0;
        return;
    }
    const std::int32_t flags1 = ScriptMath::I(operands, 1);
    const std::int32_t flags2 = ScriptMath::I(operands, 2);
    // These bits are set or cleared on every call, so a flag from an earlier path never carries
    // over.
    SetBit(obj.Flags, FollowPathMark, (flags1 & 0x1) != 0);
    SetBit(obj.Flags, QelObject::FlagPathPushes, (flags1 & 0x2) != 0);
    SetBit(obj.Flags, QelObject::FlagPathOnce, (flags2 & 0x1) != 0);
    auto t = static_cast<float>(ScriptMath::I(operands, 3));
    // Bit 1 of the second flags sets PathSpeed to -1. A start time of 0 then moves to one frame
    // before the last frame.
    if ((flags2 & 0x2) != 0) {
        obj.PathSpeed = -1;
        if (t == 0) t = static_cast<float>(*motion.PathLastFrame(path)) - 1;
    }
    const Vector3 at = *motion.PathPosition(path, t);
    // A nonzero operand 4 keeps the object where it stands: the origin is chosen so that origin +
    // at equals the old position. For example, an object at (10, 0, 0) and a path point of (2, 0,
    // 0) give the origin (8, 0, 0). Otherwise the origin comes from the list at operand 5.
    const Vector3 origin =
        ScriptMath::I(operands, 4) != 0 ? obj.Position - at : ScriptMath::V(ScriptMath::L(operands, 5), 0);
    obj.Path = path;
    obj.PathTime = t;
    obj.PathOrigin = origin;
    // -1 clears any stop left over from the previous path.
    obj.PathStop = -1;
    obj.Position = origin + at;
}

void ScriptVm::FollowBetaPath(QelObject& obj, std::int32_t path) {
    if (path == 0) {
        obj.Path = 0;
        return;
    }
    // Asking again for the current path only clears its stop. Time, origin and position go on from
    // where they are.
    if (path == obj.Path) {
        obj.PathStop = -1;
        return;
    }
    // A path with no position at frame 0 ends the current path, in the same way as path 0.
    const std::optional<Vector3> start = runtime_->Motion.PathPosition(path, 0);
    if (!start) {
        obj.Path = 0;
        return;
    }
    obj.Flags &= BetaPathKeeps;
    obj.Path = path;
    obj.PathTime = 0;
    // The origin is zero, so the object jumps to the path's first point as given.
    obj.PathOrigin = {};
    obj.PathStop = -1;
    obj.Position = *start;
}

void ScriptVm::Aim(QelObject& obj, float accuracy, Aiming aiming) {
    const Vector3 target = runtime_->TargetPosition;
    const float h = ScriptMath::Distance2D(obj.Position, target);
    // Always turns toward the target at any distance. Otherwise the yaw only turns when the target
    // is more than 2 units away horizontally, and the pitch is set in both cases.
    if (aiming == Aiming::Always || h > 2) obj.Yaw = obj.YawTo(target);
    obj.Pitch = Atan2(target.Z + AimAbove - obj.Position.Z, h);
    if (accuracy == 100) return;
    // Adding 0.1 keeps d above zero, so the divisions below are defined even at zero range.
    const float d = Vector3::Distance(obj.Position, target) + 0.1f;
    const auto draw1 = static_cast<float>(runtime_->Draw(20) - 10);
    const auto draw2 = static_cast<float>(runtime_->Draw(20) - 10);
    // The scatter shrinks as the distance grows. For example, with accuracy 60, d = 20 and a draw
    // of 15 (draw1 = 5), the yaw moves by 5 × 40 / 20 = 10 degrees. The pitch uses 4d, so the same
    // draw moves it by 2.5 degrees.
    obj.Yaw = ScriptMath::Wrap360(obj.Yaw + draw1 * (100 - accuracy) / d);
    obj.Pitch += draw2 * (100 - accuracy) / (4 * d);
}

void ScriptVm::TurnToTarget(QelObject& obj, float rate, float accuracy, float a, float b,
                            std::optional<float> height) {
    const Vector3 target = runtime_->TargetPosition;
    const Vector2 f = ScriptMath::FromAngle(runtime_->TargetYaw);
    const float c = f.X, s = f.Y;
    // Exactly these sums, which are not a rotation of (a, b).
    const Vector3 point{target.X - (a * c + b * s), target.Y - (a * s + b * c), target.Z};
    // h is measured to the offset point, not to the target. It sets the pitch and divides the
    // scatter.
    const float h = ScriptMath::Distance2D(obj.Position, point);
    float want = obj.YawTo(point);
    // Dividing the scatter by h + 1 keeps it finite when h is zero.
    if (accuracy != 100) want += static_cast<float>(runtime_->Draw(20) - 10) * (100 - accuracy) / (h + 1);
    // Yaw and pitch share this step. A rate of zero or less leaves both unchanged.
    const float step = rate * Tick;
    obj.Yaw = ScriptMath::Wrap360(obj.Yaw + Clamped(ScriptMath::WrapAngle(want - obj.Yaw), step));
    if (!height) return;
    // The wanted pitch looks height above the target and adds HeightOffset to the difference.
    float wantPitch = Atan2(target.Z + *height - obj.Position.Z + obj.HeightOffset, h);
    if (accuracy != 100)
        wantPitch += static_cast<float>(runtime_->Draw(20) - 10) * (100 - accuracy) / (4 * h + 1);
    // The pitch is not wrapped.
    obj.Pitch += Clamped(ScriptMath::WrapAngle(wantPitch - obj.Pitch), step);
}

void ScriptVm::LobToVuzo(QelObject& obj, const OperandGroup& arguments) {
    const std::int32_t mode = ScriptMath::I(arguments, 0);
    if (mode != 0 && mode != 1) return;
    const float maxSpeed = ScriptMath::F(arguments, 1);
    const Vector3 vuzo = runtime_->VuzoPosition;
    const float z = mode == 0 ? ScriptMath::F(arguments, 2) : vuzo.Z;
    const float dz = z - obj.Position.Z;
    // The height over time is z0 + v t + a t², with a = -Gravity / 2. The code solves a t² + v t -
    // dz = 0 for the time t at which the height reaches z.
    const float a = -obj.Gravity / 2;
    const float v = obj.Velocity.Z;
    const float discriminant = v * v + 4 * a * dz;
    // The target is above, or the fall never reaches it.
    if (dz > 0 || discriminant < 0 || a == 0) return;
    const float root = std::sqrt(discriminant);
    // The larger root is the later crossing, on the way down. For example, Gravity 2, v = 0 and dz
    // = -4 give a = -1, a discriminant of 16 and the roots -2 and 2, so t = 2.
    const float t = std::fmax((root - v) / (2 * a), (-v - root) / (2 * a));
    const Vector2 g{vuzo.X - obj.Position.X, vuzo.Y - obj.Position.Y};
    const float w = g.Length();
    // The row returns, with no change to the velocity, when there is no time ahead, when t is not
    // finite, or when Vuzo is straight above or below (w = 0).
    if (!(t > 0) || !std::isfinite(t) || !(w > 0)) return;
    // The horizontal speed is w / t plus a term for Friction, capped at maxSpeed. With w = 10, t =
    // 2 and Friction 0, the speed is 5.
    const float speed = std::fmin(0.5f * obj.Friction * t + w / t, maxSpeed);
    // Only X and Y are set. The vertical velocity used in the solution is kept.
    obj.Velocity.X = g.X * speed / w;
    obj.Velocity.Y = g.Y * speed / w;
}

Vector3 ScriptVm::Point(const QelObject& obj, const OperandGroup& list) {
    // Mode 1 is an offset in world axes, mode 2 is an offset turned with the yaw, and mode 3 is a
    // model reference point. Any other mode takes V(list, 1) as a world point.
    switch (ScriptMath::I(list, 0)) {
    case 1:
        return obj.Position + ScriptMath::V(list, 1);
    case 2:
        return obj.Position + ScriptMath::RotatedZ(ScriptMath::V(list, 1), obj.Yaw);
    case 3:
        return obj.ReferencePoint(ScriptMath::I(list, 1));
    default:
        return ScriptMath::V(list, 1);
    }
}

void ScriptVm::FireBolt(QelObject& obj, const OperandGroup& operands) {
    QelObject* bolt = runtime_->Fire(obj, ScriptMath::L(operands, 0), "BOLT", 0);
    if (bolt == nullptr) return;
    // The bolt aims from its own spawn point, using operand 3 as accuracy.
    if (ScriptMath::I(operands, 1) != 0) Aim(*bolt, ScriptMath::F(operands, 3), Aiming::Always);
    bolt->Speed = BoltSpeed;
    // Parameter is operand 2 divided by BoltSpeed. For example, 150 gives 2.
    bolt->Parameter = ScriptMath::F(operands, 2) / BoltSpeed;
    bolt->TouchDamage = BoltTouchDamage;
}

} // namespace Qel::Game::Scripts
