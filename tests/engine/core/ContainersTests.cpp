/*
 * Checks the core containers and helpers against their rules. OrderedMap keeps first-insert order,
 * and Signal tolerates handlers that disconnect, connect or destroy the owner during a raise.
 * FrontList must match a deque under random edits, and ListCopy must act as a snapshot. The
 * remaining cases cover the ASCII text helpers, float-aware equality and hashing, and the
 * QEL_FIELDS macro, which declares members and visits them in order.
 */
#include "engine/core/FieldTable.h"
#include "engine/core/FrontList.h"
#include "engine/core/ListCopy.h"
#include "engine/core/OrderedMap.h"
#include "engine/core/Random.h"
#include "engine/core/Records.h"
#include "engine/core/Signal.h"
#include "engine/core/Text.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

using namespace Qel::Engine;

TEST(OrderedMap, IteratesInFirstAddedOrder) {
    OrderedMap<std::string, int> m;
    m["b"] = 1;
    m["a"] = 2;
    m["c"] = 3;
    // Assigning to an existing key changes its value but not its place.
    m["b"] = 10; // keeps its place
    // try_add refuses a key that is already present and keeps the old value.
    EXPECT_FALSE(m.try_add("a", 99));
    std::vector<std::string> keys;
    for (auto& [k, v] : m) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(m.at("b"), 10);
    EXPECT_TRUE(m.erase("a"));
    EXPECT_EQ(m.at("c"), 3);
    // After "a" is erased, "c" moves up to index 1.
    EXPECT_EQ(m.at_index(1).first, "c");
    EXPECT_THROW(m.at("a"), KeyNotFoundError);
    EXPECT_EQ(m.find("zz"), nullptr);
}

TEST(Signal, HandlersMayDisconnectWhileRaised) {
    Signal<int> s;
    std::vector<int> seen;
    std::uint64_t first = 0;
    // The first handler disconnects itself and connects a new one during the raise. The second
    // handler still runs in the first raise, and in the second raise it runs before the new one,
    // in connection order.
    first = s.Connect([&](int v) {
        seen.push_back(v);
        s.Disconnect(first);
        s.Connect([&](int w) { seen.push_back(w * 100); });
    });
    s.Connect([&](int v) { seen.push_back(-v); });
    s(1);
    s(2);
    // The handler added during the first raise runs only from the second on.
    EXPECT_EQ(seen, (std::vector<int>{1, -1, -2, 200}));
}

TEST(Signal, AHandlerMayDestroyTheSignalsOwnerWhileItIsRaised) {
    struct Owner {
        Signal<int> Changed;
        std::vector<int> Log;
    };
    auto owner = std::make_unique<Owner>();
    std::vector<int> after;
    owner->Changed.Connect([&](int v) { owner->Log.push_back(v); });
    // This handler destroys the owner, and the signal with it; owner is captured by reference and
    // is null afterwards.
    owner->Changed.Connect([&](int) { owner.reset(); });
    // Handlers of the raise that began before the owner ended still run, on their own state.
    owner->Changed.Connect([&](int v) { after.push_back(v); });
    owner->Changed(7);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(after, (std::vector<int>{7}));
}

TEST(FrontList, KeepsTheOrderOfADequeThroughGrowthAndErasesAtEitherSide) {
    // A repeatable mix of adds at both ends and erases anywhere, checked against a deque after
    // every change: the elements, their order, and that they lie side by side.
    FrontList<int> list;
    std::deque<int> model;
    Random random(7);
    // Seed 7 makes the run repeatable. Next(10) below 5 adds at the front, 5 or 6 adds at the
    // back, and 7 to 9 erases a random element when there is one.
    for (int i = 0; i < 3000; ++i) {
        const std::int32_t what = random.Next(10);
        if (what < 5) {
            list.push_front(i);
            model.push_front(i);
        } else if (what < 7) {
            list.push_back(i);
            model.push_back(i);
        } else if (!model.empty()) {
            const auto at = static_cast<std::size_t>(random.Next(static_cast<std::int32_t>(model.size())));
            const int next = at + 1 < model.size() ? model[at + 1] : -1;
            // erase returns a pointer to the element that followed the erased one, or end when the
            // erased one was last. next took that element from the model beforehand.
            const int* after = list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            ASSERT_EQ(after == list.end() ? -1 : *after, next) << "erase at " << at << ", step " << i;
        }
        ASSERT_EQ(list.size(), model.size()) << i;
        ASSERT_TRUE(std::equal(list.begin(), list.end(), model.begin(), model.end())) << i;
        ASSERT_EQ(list.end() - list.begin(), static_cast<std::ptrdiff_t>(list.size())) << i;
    }
    ASSERT_FALSE(model.empty());
    EXPECT_EQ(list.front(), model.front());
    EXPECT_EQ(list.back(), model.back());

    // Whole lists in and out, and a clear list grows again at its front.
    const std::vector<int> plain{3, 1, 2};
    // Assigning a vector replaces the whole contents, and the list then compares equal to it
    // element by element.
    list = plain;
    EXPECT_EQ(list, plain);
    list.clear();
    EXPECT_TRUE(list.empty());
    list.push_front(5);
    list.push_front(6);
    EXPECT_EQ(list, (std::vector<int>{6, 5}));
}

TEST(ListCopy, IsASnapshotTheLoopMayOutlive) {
    std::vector<int> list{1, 2, 3};
    std::vector<int> visited;
    // The loop runs over a copy taken when it starts, so the three values pushed during the loop
    // are never visited.
    for (int v : ListCopy<int>(list)) {
        visited.push_back(v);
        list.push_back(v * 10);
    }
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.size(), 6u);
}

TEST(Text, CaseAndTrim) {
    EXPECT_EQ(ToUpperAscii("Abc_1z"), "ABC_1Z");
    EXPECT_EQ(ToLowerAscii("ÄbC"), "Äbc"); // only ASCII letters change
    EXPECT_TRUE(EqualsIgnoreCase("TRAVERSE", "traverse"));
    EXPECT_FALSE(EqualsIgnoreCase("abc", "abd"));
    EXPECT_LT(CompareIgnoreCase("abc", "ABD"), 0);
    EXPECT_EQ(CompareIgnoreCase("abc", "ABC"), 0);
    EXPECT_GT(CompareIgnoreCase("abcd", "ABC"), 0);
    EXPECT_EQ(Trim("  a b \r\n"), "a b");
    EXPECT_EQ(Split("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
    // FixedName stops at the first zero byte, or at the given length when there is none.
    const std::uint8_t name[8] = {'S', 'K', 'Y', 0, 'X', 'X', 'X', 'X'};
    EXPECT_EQ(FixedName(name, 8), "SKY");
    const std::uint8_t full[3] = {'A', 'B', 'C'};
    EXPECT_EQ(FixedName(full, 3), "ABC");
    EXPECT_EQ(IgnoreCaseHash{}("Misc"), IgnoreCaseHash{}("MISC"));
}

TEST(Records, FloatsCompareAndHashAsValues) {
    float nan = std::numeric_limits<float>::quiet_NaN();
    // FloatEq treats NaN as equal to NaN and 0 as equal to −0, and FloatHash agrees with it.
    // HashAll depends on the order of its arguments.
    EXPECT_TRUE(FloatEq(nan, nan));
    EXPECT_TRUE(FloatEq(0.0f, -0.0f));
    EXPECT_FALSE(FloatEq(1.0f, 2.0f));
    EXPECT_EQ(FloatHash(0.0f), FloatHash(-0.0f));
    EXPECT_EQ(FloatHash(nan), FloatHash(-nan));
    EXPECT_EQ(HashAll(1, 0.0f, std::string("x")), HashAll(1, -0.0f, std::string("x")));
    EXPECT_NE(HashAll(1, 2), HashAll(2, 1));
}

namespace {
// Each X(type, name, default) entry declares a member with that default. In MARKED_FIELDS, R
// entries declare members that are marked read-only.
#define SAMPLE_FIELDS(X, R)                                                                                    \
    X(int, Health, 100)                                                                                        \
    X(std::vector<int>, Path, {1, 2})                                                                          \
    X(std::string, Name, "none")
struct Sample {
    QEL_FIELDS(Sample, SAMPLE_FIELDS)
};
#define MARKED_FIELDS(X, R) R(std::string, Key, "k") X(int, Count, 0) R(int, Size, 4) X(float, Rate, 1.5f)
struct Marked {
    QEL_FIELDS(Marked, MARKED_FIELDS)
};
} // namespace

TEST(FieldTable, DeclaresMembersAndListsThemInOrder) {
    Sample s;
    EXPECT_EQ(s.Health, 100);
    EXPECT_EQ(s.Path, (std::vector<int>{1, 2}));
    EXPECT_EQ(s.Name, "none");
    static_assert(Sample::FieldCount == 3);
    EXPECT_EQ(Sample::FieldNames()[1], "Path");

    std::vector<std::string> names;
    // VisitFields calls the visitor with each name and member pointer in declaration order. Here
    // the int member is set to 7 through its pointer.
    Sample::VisitFields([&](const char* name, auto member) {
        names.push_back(name);
        using M = std::remove_cvref_t<decltype(s.*member)>;
        if constexpr (std::is_same_v<M, int>) s.*member = 7;
    });
    EXPECT_EQ(names, (std::vector<std::string>{"Health", "Path", "Name"}));
    EXPECT_EQ(s.Health, 7);
    static_assert(Sample::FieldReadOnly() == std::array<bool, 3>{false, false, false});
}

TEST(FieldTable, MarksReadOnlyFieldsInTheOneList) {
    Marked m;
    EXPECT_EQ(m.Key, "k");
    EXPECT_EQ(m.Size, 4);
    static_assert(Marked::FieldReadOnly() == std::array<bool, 4>{true, false, true, false});

    // A visitor that takes the mark sees it as a compile-time constant, in declaration order;
    // one that does not is called without it.
    std::vector<std::pair<std::string, bool>> marks;
    // Only writable int fields are set, so Count becomes 9 while the read-only Size keeps 4.
    Marked::VisitFields([&](const char* name, auto member, auto readOnly) {
        static_assert(std::is_same_v<decltype(readOnly), std::true_type> ||
                      std::is_same_v<decltype(readOnly), std::false_type>);
        marks.emplace_back(name, readOnly.value);
        using M = std::remove_cvref_t<decltype(m.*member)>;
        if constexpr (!decltype(readOnly)::value && std::is_same_v<M, int>) m.*member = 9;
    });
    EXPECT_EQ(marks, (std::vector<std::pair<std::string, bool>>{
                         {"Key", true}, {"Count", false}, {"Size", true}, {"Rate", false}}));
    EXPECT_EQ(m.Count, 9);
    EXPECT_EQ(m.Size, 4);

    std::vector<std::string> names;
    Marked::VisitFields([&](const char* name, auto) { names.push_back(name); });
    EXPECT_EQ(names, (std::vector<std::string>{"Key", "Count", "Size", "Rate"}));
}
