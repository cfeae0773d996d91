#pragma once
// The interpreter of the object scripts. Run carries one object's script through one tick:
// from its restart label (or from where its wait ends) until it waits, stops, dies or reaches
// the end of its frame, at most 1000 instructions. Execute dispatches one decoded instruction
// on its opcode through a table of 361 rows; the opcodes without a row are counted in
// Unimplemented and skipped. The statics carry the branch part of an instruction and the
// gosub stack, the members the variable and flag scopes, the comparisons, the object queries
// and the random choices that several opcodes share.
//
// No script situation raises an error: an address without an instruction stops the script,
// and rows read their operands only through ScriptMath's accessors.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/OrderedMap.h"
#include "formats/scripts/Instruction.h"
#include "formats/scripts/Operand.h"
#include "game/world/objects/QelObject.h"

namespace Qel::Formats {
class ScriptDecoder;
}

namespace Qel::Game::Scripts {

class ScriptRuntime;

class ScriptVm {
public:
    // What CountOthers counts.
    enum class Counting : std::int32_t { Commandable = 0, Alive = 1 };
    // When Aim turns the yaw: Distant only for a target more than 2 units away horizontally.
    enum class Aiming : std::int32_t { Distant = 0, Always = 1 };

    // What PartsMask does with the parts it matches.
    enum class Masking : std::int32_t { Set = 0, Clear = 1 };

    // One opcode's behaviour: the address of the next instruction, or -1 to end the run.
    using Row = std::int32_t (*)(ScriptVm& vm, Objects::QelObject& obj, const Formats::Instruction& instruction);

    static constexpr std::int32_t Opcodes = 361;
    static constexpr std::int32_t EndFrame = 255;
    static constexpr std::int32_t InstructionLimit = 1000;
    static constexpr std::int32_t MaxDepth = 4;
    static constexpr float Tolerance = 0.05f;

    ScriptVm(ScriptRuntime& runtime, Formats::ScriptDecoder& decoder);
    ScriptVm(const ScriptVm&) = delete;
    ScriptVm& operator=(const ScriptVm&) = delete;

    ScriptRuntime& Runtime() const { return *runtime_; }
    Formats::ScriptDecoder& Decoder() const { return *decoder_; }

    // Gives the opcode (1 to 361) its behaviour; a null row returns it to the default.
    void Register(std::int32_t opcode, Row row);

    // One tick of the object's script.
    void Run(Objects::QelObject& obj);
    // Carries out one instruction; the next address or -1.
    std::int32_t Execute(Objects::QelObject& obj, const Formats::Instruction& instruction);
    // Applies the instruction's branch part to a condition's outcome.
    std::int32_t Branch(Objects::QelObject& obj, const Formats::Instruction& instruction, bool taken);

    // Control flow; each gives the next address or -1.
    static std::int32_t Goto(Objects::QelObject& obj, std::int32_t target);
    static std::int32_t Gosub(Objects::QelObject& obj, std::int32_t returnAddress, std::int32_t target);
    static std::int32_t Return(Objects::QelObject& obj);
    // Removes and gives the last element (0 for an empty list).
    static std::int32_t Pop(std::vector<std::int32_t>& list);
    static void ClearStack(Objects::QelObject& obj);

    // Operand values and scopes.
    float Value(Objects::QelObject& obj, const Formats::Operand& operand);
    Objects::QelObject::Floats4& Variables(Objects::QelObject& obj, std::int32_t scope);
    std::int32_t GetFlags(Objects::QelObject& obj, std::int32_t scope);
    void SetFlags(Objects::QelObject& obj, std::int32_t scope, std::int32_t value);

    // x against a cond operand's list (mode, a and, for modes 7 and 8, b); false for a list of
    // fewer than two entries.
    static bool Compare(float x, const Formats::OperandGroup& condition);
    static bool Compare(float x, const Formats::Operand& mode, const Formats::Operand& a, const Formats::Operand& b);

    // Object queries over the runtime's Objects, dead objects passed over.
    std::int32_t LastFollowerId(const Objects::QelObject& obj) const;
    Objects::QelObject* LastChainLink(const Objects::QelObject& obj) const;
    static bool IsArenaOther(const Objects::QelObject& obj, const Objects::QelObject& other);
    std::int32_t CountOthers(const Objects::QelObject& obj, const Formats::Operand& name, Counting counting) const;
    Objects::QelObject* FirstOther(const Objects::QelObject& obj, const Formats::Operand& name,
                                   std::int32_t instance) const;
    // The name is the object's type, "_" and its instance id, ignoring case.
    static bool IsNamed(const Objects::QelObject& obj, const Formats::Operand& name);
    // The bomb the player has placed while it exists and is not dead.
    Objects::QelObject* Bomb() const;
    // The box test of if_in_box (operands marker, type name, mode, box): marker 255 and a live
    // object of the arena of that type, the object itself included, inside the box.
    bool InBox(const Objects::QelObject& obj, const Formats::OperandGroup& operands) const;

    // Random choices over a list of entries; 0 for none.
    std::int32_t WeightedTarget(const Formats::OperandGroup& entries);
    std::int32_t RandomTarget(const Formats::OperandGroup& entries);

    // The text equals the name operand ignoring case (a name that is not a text is "").
    static bool Is(const std::string& text, const Formats::Operand& name);
    // The name operand's text; "" for an operand that is not a text.
    static const std::string& Text(const Formats::Operand& name);
    // The text of the list's entry i; "" past its end or for an entry that is not a text.
    static const std::string& Text(const Formats::OperandGroup& list, std::size_t i);

    // Motion and aim (ScriptVmMotion.cpp).
    // Puts the object on the path of follow_path's operands (path, flags 1, flags 2, start,
    // origin mode, origin); a path the checked reader refuses only ends the current one.
    void FollowPath(Objects::QelObject& obj, const Formats::OperandGroup& operands);
    // The demo bytecode's path: 0 ends it, the current one resumes, another starts at frame 0.
    void FollowBetaPath(Objects::QelObject& obj, std::int32_t path);
    // Looks at a point 3 units above the target, off by a random error below accuracy 100.
    void Aim(Objects::QelObject& obj, float accuracy, Aiming aiming);
    // Turns by at most rate / 30 degrees toward a point offset from the target in its frame,
    // the pitch too when a height is given; a negative rate turns by nothing.
    void TurnToTarget(Objects::QelObject& obj, float rate, float accuracy, float a, float b,
                      std::optional<float> height);
    // The horizontal velocity that lands the object at the player character's x and y.
    void LobToVuzo(Objects::QelObject& obj, const Formats::OperandGroup& arguments);
    // A point operand: mode 1 an offset, 2 an offset turned by the yaw, 3 a reference point,
    // any other a world position.
    static Engine::Vector3 Point(const Objects::QelObject& obj, const Formats::OperandGroup& list);
    // Fires a "BOLT" (operands origin, aim flag, range, accuracy).
    void FireBolt(Objects::QelObject& obj, const Formats::OperandGroup& operands);

    // Objects and spawning.
    // Opcode 4's operands (command, its arguments, selector, its arguments) sent through the
    // runtime's CommandObjects; command 7 without a goto or gosub action sends nothing.
    void CommandObjects(Objects::QelObject& obj, const Formats::OperandGroup& operands);
    // The mask with the bits of the model parts the entries name ("ALL": every part) set or
    // cleared; clearing never shows a part in LockedParts. Unchanged without a model.
    static std::int32_t PartsMask(const Objects::QelObject& obj, const Formats::OperandGroup& entries,
                                  std::int32_t mask, Masking masking);
    // Among the live others of the arena of that type: mode 0 a random one, any other mode
    // the nearest (mode 2 only thrown items in sight within 200, at most 9 above); none when
    // there is none.
    Objects::QelObject* FindObject(const Objects::QelObject& obj, const std::string& type, std::int32_t mode);
    // Links the unlinked objects of the type in the object's arena in pairs closer than 100.
    void LinkPartners(const Objects::QelObject& obj, const std::string& type);

    // World and arenas (ScriptVmWorld.cpp).
    // The index 0 to 15 of a triangle group operand: (I - 1) & 15, so 0 gives 15 and 17 gives 0.
    static std::int32_t GroupIndex(const Formats::Operand& operand);

    // Combat and the player (ScriptVmCombat.cpp).
    // The boss bar from the arena's state, by the list's first element: 0 (group, maximum)
    // empties as the group's counter grows, 1 (variable, full, empty, maximum) follows the
    // variable. Set only while the player character fires.
    void BossBar(Objects::QelObject& obj, const Formats::OperandGroup& list);

    // The instructions executed so far in the current run, the current one included.
    std::int32_t Executed() const { return executed_; }

    // Holds the runs made while it lives to the level's budget of a tick: once they executed
    // ScriptRuntime::TickInstructionLimit instructions, every run that would start is skipped
    // (the object does not run in this tick, not even to count down its wait), and the first
    // skip of the level says so on one line. A run already going finishes under its own limit.
    class TickBudget {
    public:
        explicit TickBudget(ScriptVm& vm) : vm_(vm) {
            vm_.tickExecuted_ = 0;
            vm_.budgeted_ = true;
        }
        ~TickBudget() { vm_.budgeted_ = false; }
        TickBudget(const TickBudget&) = delete;
        TickBudget& operator=(const TickBudget&) = delete;

    private:
        ScriptVm& vm_;
    };
    // The instructions executed in the runs of the current tick's budget.
    std::int64_t TickExecuted() const { return tickExecuted_; }

    // Opcode number to the times it took the default case, in first-met order.
    Engine::OrderedMap<std::int32_t, std::int32_t> Unimplemented;
    // A reused list of candidate objects.
    std::vector<Objects::QelObject*> Candidates;
    // The paths whose row of pickups was cut short, each reported once.
    std::vector<std::int32_t> CutPaths;

private:
    // The decoded instruction at the address; none for an address outside the code, an
    // instruction running past its end or an opcode without a layout.
    const Formats::Instruction* Fetch(std::int32_t pc);
    std::int32_t Default(Objects::QelObject& obj, const Formats::Instruction& instruction);
    void RegisterRows();
    // The opcode rows, one group a source file (ScriptVm<Group>.cpp).
    void RegisterFlowRows();
    void RegisterCompareRows();
    void RegisterMotionRows();
    void RegisterObjectRows();
    void RegisterSetterRows();
    void RegisterWorldRows();
    void RegisterCombatRows();

    ScriptRuntime* runtime_;
    Formats::ScriptDecoder* decoder_;
    std::array<Row, Opcodes + 1> rows_{};
    // The linked scope's variables when there is no partner.
    Objects::QelObject::Floats4 linkedScratch_{};
    std::int32_t executed_ = 0;
    // Whether the budget is out, and says so once.
    bool OverBudget();
    std::int64_t tickExecuted_ = 0;
    bool budgeted_ = false;
    bool budgetReported_ = false;
};

} // namespace Qel::Game::Scripts
