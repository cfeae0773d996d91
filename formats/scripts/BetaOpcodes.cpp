/*
 * Builds the beta script opcode tables at compile time from the Rows list. Build packs every row's
 * operand kinds back to back into one Kinds array. For each beta byte it records the retail opcode
 * and the start and length of that byte's kinds. The static_asserts and the throws in Build turn a
 * bad row into a build error. Find slices Built.Kinds into a span for a present entry, and
 * EnderSet checks a fixed list of four bytes.
 */
#include "formats/scripts/BetaOpcodes.h"

#include <array>
#include <initializer_list>

namespace Qel::Formats {

namespace {

// The longest operand list one row may hold.
constexpr std::size_t MaxKinds = 5;

struct SourceRow {
    int Beta = 0;
    int Retail = 0;
    std::array<OperandKind, MaxKinds> Kinds{};
    std::size_t KindCount = 0;
};

// Rows is constexpr, so reaching this throw while it is evaluated makes compilation fail rather
// than throwing at run time.
constexpr SourceRow Row(int beta, int retail, std::initializer_list<OperandKind> kinds) {
    SourceRow row{beta, retail, {}, 0};
    if (kinds.size() > MaxKinds) throw "layout longer than MaxKinds";
    for (OperandKind kind : kinds) row.Kinds[row.KindCount++] = kind;
    return row;
}

using enum OperandKind;

// Beta opcode, the retail opcode it decodes to, the beta operand kinds.
// clang-format off
constexpr SourceRow Rows[] = {
    Row(1, 1, {}),
    Row(3, 3, {Data32}),
    Row(5, 305, {Action}),
    Row(6, 6, {}),
    Row(8, 8, {S16}),
    Row(9, 9, {}),
    Row(10, 10, {Pstr, U8, Action}),
    Row(11, 11, {U8}),
    Row(12, 12, {RepeatCode32}),
    Row(13, 13, {Action}),
    Row(14, 14, {U16, U8, Action}),
    Row(15, 15, {}),
    Row(16, 16, {U16}),
    Row(17, 17, {Action}),
    Row(18, 18, {F32, Action}),
    Row(19, 19, {}),
    Row(20, 20, {}),
    Row(21, 21, {}),
    Row(22, 22, {Action}),
    Row(23, 23, {}),
    Row(24, 24, {U8, Pstr}),
    Row(25, 25, {Pstr}),
    Row(26, 26, {Pstr}),
    Row(27, 27, {Action}),
    Row(28, 328, {Action}),
    Row(29, 29, {U8, Pstr, Code32}),
    Row(31, 31, {RepeatPstr}),
    Row(32, 32, {RepeatPstr}),
    Row(34, 34, {Action}),
    Row(35, 35, {U8}),
    Row(36, 36, {U8}),
    Row(37, 37, {Action}),
    Row(38, 38, {Cond, Action}),
    Row(39, 39, {Value}),
    Row(40, 40, {Value}),
    Row(41, 300, {}),
    Row(42, 42, {Pstr, Action}),
    Row(43, 43, {F32, F32}),
    Row(44, 44, {Action}),
    Row(45, 45, {Cond, Action}),
    Row(46, 46, {Action}),
    Row(47, 47, {F32, Action}),
    Row(48, 48, {F32, Action}),
    Row(49, 49, {U8, Action}),
    Row(50, 50, {Value}),
    Row(51, 51, {Value}),
    Row(52, 52, {Value}),
    Row(53, 53, {Value}),
    Row(54, 54, {Cond, Action}),
    Row(57, 57, {U16, U8, Action}),
    Row(58, 58, {Value}),
    Row(59, 59, {Data32}),
    Row(60, 60, {}),
    Row(62, 62, {Cond, Action}),
    Row(63, 63, {U8}),
    Row(64, 64, {Value}),
    Row(65, 65, {U8, U8, F32}),
    Row(66, 66, {U8, U8, F32}),
    Row(67, 67, {U8, U8, Cond, Action}),
    Row(68, 68, {U8, U8}),
    Row(69, 69, {U8, U8}),
    Row(70, 70, {U8, U8}),
    Row(71, 71, {U8, U8, Action}),
    Row(72, 72, {U8, U8, Action}),
    Row(73, 73, {U8}),
    Row(74, 74, {U8, U8, Pstr}),
    Row(75, 75, {}),
    Row(76, 76, {Code32}),
    Row(77, 77, {Pstr}),
    Row(78, 78, {F32, F32, F32}),
    Row(79, 79, {F32, F32, F32}),
    Row(80, 80, {F32, F32, F32}),
    Row(81, 81, {Value}),
    Row(82, 82, {Value}),
    Row(83, 83, {Value}),
    Row(84, 84, {Value}),
    Row(85, 85, {U8}),
    Row(86, 86, {F32, F32, F32, Pstr, Code32}),
    Row(87, 87, {U16, U16, U8, Action}),
    Row(88, 88, {U8}),
    Row(89, 89, {Pstr}),
    Row(90, 300, {Pstr, U8}),
    Row(91, 91, {Value}),
    Row(92, 92, {U8, Action}),
    Row(128, 128, {Pstr, U8, U8}),
    Row(129, 129, {RepeatPstr}),
    Row(130, 130, {}),
    Row(131, 131, {U8}),
    Row(240, 252, {RepeatCode32}),
    Row(241, 253, {}),
};
// clang-format on

constexpr std::size_t TotalKinds = [] {
    // The sum of all rows' kind counts sizes Tables::Kinds exactly.
    std::size_t n = 0;
    for (const SourceRow& row : Rows) n += row.KindCount;
    return n;
}();

// First and Count locate an opcode's kinds inside Tables::Kinds. Present marks the bytes that have
// a row.
struct Entry {
    bool Present = false;
    int Retail = 0;
    std::uint16_t First = 0;
    std::uint8_t Count = 0;
};

struct Tables {
    std::array<Entry, 256> Entries{};
    std::array<OperandKind, TotalKinds> Kinds{};
    int Count = 0;
};

// A repeat of several kinds (the beta bytecode repeats one), a
// row listed twice or a row for a hand-decoded byte stops the build.
consteval Tables Build() {
    Tables t;
    std::size_t next = 0;
    for (const SourceRow& row : Rows) {
        // Bytes 0 and 255 can never have a row.
        if (row.Beta < 1 || row.Beta > 254) throw "beta opcode out of range";
        if (row.Beta == 2 || row.Beta == 4 || row.Beta == 61) throw "hand-decoded opcode in the table";
        Entry& e = t.Entries[static_cast<std::size_t>(row.Beta)];
        if (e.Present) throw "beta opcode listed twice";
        e.Present = true;
        e.Retail = row.Retail;
        // Rows 1, 3, 5, 6, 8 and 9 hold 0, 1, 1, 0, 1 and 0 kinds. So row 10 gets First 3 and
        // Count 3, and Kinds[3..5] are Pstr, U8, Action.
        e.First = static_cast<std::uint16_t>(next);
        e.Count = static_cast<std::uint8_t>(row.KindCount);
        for (std::size_t i = 0; i < row.KindCount; ++i) {
            const OperandKind kind = row.Kinds[i];
            if (kind == RepeatU8Code32) throw "a beta repeat names one kind";
            t.Kinds[next++] = kind;
        }
        ++t.Count;
    }
    return t;
}

// Built is a constant, so the spans Find returns point into static storage and stay valid for the
// whole program.
constexpr Tables Built = Build();
static_assert(Built.Count == 90);
// Beta bytes 7, 30 and 255 have no row, so Find returns none for them.
static_assert(!Built.Entries[7].Present && !Built.Entries[30].Present && !Built.Entries[255].Present);
static_assert(Built.Entries[240].Retail == 252 && Built.Entries[241].Retail == 253);

// Byte 255 counts as an ender even though it has no row.
constexpr std::array<int, 4> Enders = {255, 9, 12, 241};

} // namespace

std::optional<BetaOpcode> BetaOpcodes::Table::Find(int betaOpcode) const {
    // Values outside one byte return none before Entries is indexed.
    if (betaOpcode < 0 || betaOpcode > 255) return std::nullopt;
    const Entry& e = Built.Entries[static_cast<std::size_t>(betaOpcode)];
    if (!e.Present) return std::nullopt;
    // For beta 10 this is the span Kinds[3..5] with Retail 10. An entry with Count 0 gives an
    // empty span.
    return BetaOpcode{std::span<const OperandKind>(Built.Kinds.data() + e.First, e.Count), e.Retail};
}

int BetaOpcodes::Table::Count() const {
    return Built.Count;
}

// A linear scan over the four enders.
bool BetaOpcodes::EnderSet::Contains(int betaOpcode) const {
    for (int op : Enders) {
        if (op == betaOpcode) return true;
    }
    return false;
}

int BetaOpcodes::EnderSet::Count() const {
    return static_cast<int>(Enders.size());
}

} // namespace Qel::Formats
