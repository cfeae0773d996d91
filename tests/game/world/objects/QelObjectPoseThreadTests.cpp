#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "formats/Model.h"
#include "formats/ModelAnimation.h"
#include "game/world/objects/QelObject.h"
#include "tests/fixtures/ByteWriter.h"

using Qel::Engine::Vector3;
using Qel::Formats::Model;
using Qel::Formats::ModelAnimation;
using Qel::Game::Objects::BakedPoses;
using Qel::Game::Objects::PartBoxes;
using Qel::Game::Objects::QelObject;

namespace {

// A two-part model whose first part a delta track raises by 1 a frame over 30 frames.
std::pair<std::shared_ptr<const Model>, std::shared_ptr<const ModelAnimation>> QelObjectPoseThreadPair() {
    auto model = std::make_shared<Model>();
    for (const char* name : {"BODY", "ARM"}) {
        Model::Part part;
        part.Name = name;
        part.Vertices = Qel::Formats::ShareVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        part.Indices = {0, 1, 2};
        part.Materials = {0};
        model->Parts.push_back(std::move(part));
    }
    constexpr int frames = 30;
    Qel::Tests::ByteWriter w;
    w.Name("body", 12).Zeros(4).F32(1.0f);
    for (int i = 0; i < 9; ++i) w.F32(0);
    for (int f = 1; f < frames; ++f) {
        w.S16(static_cast<std::int16_t>(f));
        for (int v = 0; v < 3; ++v) w.U8(0).U8(0).U8(1);
    }
    w.S16(-1);
    auto animation = std::make_shared<ModelAnimation>();
    animation->Data = Qel::Formats::ShareBytes(w.Take());
    animation->FrameCount = frames;
    animation->Motion.assign(frames, Vector3());
    animation->Tracks.set("body", 0);
    return {model, animation};
}

} // namespace

// Eight threads ask for the same fresh pair at once, through the pose cache directly and
// through the bounds cache (which bakes under its own lock): the pair is baked once and every
// thread sees the same poses and boxes.
TEST(QelObjectPoses, EightThreadsBakeAPairOnce) {
    QelObject::ForgetPoses();
    const auto pair = QelObjectPoseThreadPair();
    const auto& model = pair.first;
    const auto& animation = pair.second;
    constexpr int threads = 8;
    std::latch start(threads);
    std::vector<BakedPoses> baked(threads);
    std::vector<std::shared_ptr<const PartBoxes>> boxes(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            QelObject object;
            object.Model = model;
            object.Animation = animation;
            object.AnimationFrame = t;
            start.arrive_and_wait();
            if (t % 2 == 0) {
                baked[t] = QelObject::Bake(model, animation);
                boxes[t] = object.PartBounds();
            } else {
                QelObject::Prepare(model, animation);
                boxes[t] = object.PartBounds();
                baked[t] = QelObject::Bake(model, animation);
            }
        });
    }
    for (auto& w : workers) w.join();

    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(baked[t], baked[0]) << "thread " << t;
        ASSERT_EQ(boxes[t]->size(), 2u);
        EXPECT_FLOAT_EQ((*boxes[t])[0]->Max.Z, static_cast<float>(t)) << "thread " << t;
    }
    ASSERT_EQ(baked[0]->size(), 30u);
    EXPECT_EQ((*baked[0])[5][1], model->Parts[1].Vertices);

    // Forgetting drops the caches: the next bake is a new one, while the poses handed out
    // before stay whole.
    QelObject::ForgetPoses();
    BakedPoses again = QelObject::Bake(model, animation);
    EXPECT_NE(again, baked[0]);
    EXPECT_FLOAT_EQ((*baked[0])[29][0]->at(0).Z, 29.0f);
    QelObject::ForgetPoses();
}
