/*
 * Builds, at compile time, the retail opcode tables from a list of rows, each holding an opcode
 * number, a name and the text names of its operand kinds. Build turns the rows into a 256-slot
 * entry array indexed by opcode, plus one flat array of OperandKind into which each entry points
 * with a start and a count. Static asserts pin the counts, the gaps in the numbering, that every
 * kind is used and that every block ender is named. The public tables and the kind-name functions
 * only read these built arrays, so lookups do no parsing at run time.
 */
#include "formats/scripts/ScriptOpcodes.h"

#include <array>
#include <initializer_list>

namespace Qel::Formats {

namespace {

// Kind names in the order of OperandKind.
constexpr std::array<std::string_view, OperandKindCount> KindNames = {
    "u8",
    "s8",
    "u16",
    "s16",
    "u32",
    "s32",
    "f32",
    "pstr",
    "value",
    "cond",
    "action",
    "code32",
    "data32",
    "repeat:code32",
    "repeat:pstr",
    "repeat:u8,code32",
    "op2_origin",
    "op4_command_args",
    "op4_selector_args",
    "op42_part",
    "op61_origin",
    "op83_args",
    "op89_position",
    "op129_parts",
    "op132_position",
    "op158_hit_target",
    "op159_position",
    "op164_params",
    "op172_position",
    "op173_target",
    "op174_b",
    "op175_b",
    "op178_position",
    "op180_offset",
    "op181_source",
    "op189_args",
    "op193_mode",
    "op203_height",
    "op224_params",
    "op228_type_name",
    "op242_params",
    "op245_args",
    "op248_args",
    "op249_sound",
    "op250_box",
    "op250_type_name",
};
// The array is sized OperandKindCount. A missing name would leave an empty view at the back, and
// an extra one would not compile. Together with the enum check, this keeps names, enum order and
// the count in step.
static_assert(KindNames.back() == "op250_type_name" &&
              static_cast<int>(OperandKind::Op250TypeName) == OperandKindCount - 1);

// Linear search over the 46 names with exact, case-sensitive comparison. The index found is the
// enum value because the names follow enum order, so "u8" gives U8 while "U8" gives none.
constexpr std::optional<OperandKind> ParseKind(std::string_view name) {
    for (std::size_t i = 0; i < KindNames.size(); ++i) {
        if (KindNames[i] == name) return static_cast<OperandKind>(i);
    }
    return std::nullopt;
}

// One repeated element's layout for each repeat kind. They have static storage, so the spans
// RepeatedKinds returns stay valid for the whole program.
constexpr std::array<OperandKind, 1> RepeatCode32Element = {OperandKind::Code32};
constexpr std::array<OperandKind, 1> RepeatPstrElement = {OperandKind::Pstr};
constexpr std::array<OperandKind, 2> RepeatU8Code32Element = {OperandKind::U8, OperandKind::Code32};

// One opcode as the table below writes it: number, name and kind names (or no layout at all).
constexpr std::size_t MaxLayout = 10;
// Only the first KindCount names in Kinds are meaningful. HasLayout tells a row with an empty
// layout, such as opcode 1, from a name-only row. The longest layouts in the table, such as
// opcodes 136, 138 and 144, have exactly ten kinds, which is MaxLayout.
struct SourceRow {
    int Opcode = 0;
    std::string_view Name;
    bool HasLayout = false;
    std::array<std::string_view, MaxLayout> Kinds{};
    std::size_t KindCount = 0;
};

// The throw can only be met while a constexpr row is being built, so an over-long layout stops
// compilation instead of being cut short.
constexpr SourceRow Row(int opcode, std::string_view name, std::initializer_list<std::string_view> kinds) {
    SourceRow row{opcode, name, true, {}, 0};
    if (kinds.size() > MaxLayout) throw "layout longer than MaxLayout";
    for (std::string_view kind : kinds) row.Kinds[row.KindCount++] = kind;
    return row;
}

// A row with no layout at all: HasLayout is false and KindCount is 0. Only opcode 255 uses it.
constexpr SourceRow NameOnly(int opcode, std::string_view name) {
    return SourceRow{opcode, name, false, {}, 0};
}

// clang-format off
constexpr SourceRow Rows[] = {
    Row(1, "set_restart", {}),
    Row(2, "follow_path", {"data32", "u8", "u8", "u16", "u8", "op2_origin"}),
    Row(3, "anim_once", {"data32"}),
    Row(4, "command_objects", {"u8", "op4_command_args", "u8", "op4_selector_args"}),
    Row(5, "raise_573_91c", {"f32"}),
    Row(6, "move_to_target", {}),
    Row(8, "set_yaw", {"s16"}),
    Row(9, "stop_script", {}),
    Row(10, "if_count_objects", {"pstr", "u8", "action"}),
    Row(11, "set_priority", {"u8"}),
    Row(12, "goto", {"repeat:code32"}),
    Row(13, "if_cheat_key", {"action"}),
    Row(14, "if_sees_vuzo", {"u16", "u8", "action"}),
    Row(15, "alarm", {}),
    Row(16, "set_health", {"u16"}),
    Row(17, "if_anim_done", {"action"}),
    Row(18, "if_timer", {"f32", "action"}),
    Row(19, "anim_mark_ended", {}),
    Row(20, "stop_path", {}),
    Row(21, "path_stop_at", {"s32"}),
    Row(22, "if_hit", {"action"}),
    Row(23, "set_flag148_1", {"u8"}),
    Row(24, "set_id_and_name", {"u8", "pstr"}),
    Row(25, "set_string154", {"pstr"}),
    Row(26, "set_string150", {"pstr"}),
    Row(27, "if_alarm", {"action"}),
    Row(28, "bomb_follow_path", {"data32"}),
    Row(29, "spawn_chain", {"u8", "pstr", "code32"}),
    Row(31, "set_parts_mask", {"repeat:pstr"}),
    Row(32, "clear_parts_mask", {"repeat:pstr"}),
    Row(33, "if_path_frame", {"u32", "action"}),
    Row(34, "if_no_leader", {"action"}),
    Row(35, "set_flag148_4", {"u8"}),
    Row(36, "set_flag148_2", {"u8"}),
    Row(37, "if_flag14c_2", {"action"}),
    Row(38, "if_vel_z", {"cond", "action"}),
    Row(39, "push_forward", {"value"}),
    Row(40, "turn_yaw", {"value"}),
    Row(41, "set_targetable", {"u8"}),
    Row(42, "if_hit_part", {"op42_part", "action"}),
    Row(43, "move_near_target", {"f32", "f32"}),
    Row(44, "if_move_done", {"action"}),
    Row(45, "if_target_dist", {"cond", "action"}),
    Row(46, "find_cover_spot", {"action"}),
    Row(47, "if_chance", {"f32", "action"}),
    Row(48, "if_chance_per_second", {"f32", "action"}),
    Row(49, "release_children", {"u8", "action"}),
    Row(50, "set_max_speed", {"value"}),
    Row(51, "set_accel", {"value"}),
    Row(52, "set_decel", {"value"}),
    Row(53, "set_speed", {"value"}),
    Row(54, "if_dest_dist", {"cond", "action"}),
    Row(55, "set_gravity", {"value"}),
    Row(56, "add_health", {"s16"}),
    Row(57, "if_not_sees_vuzo", {"u16", "u8", "action"}),
    Row(58, "anim_fps", {"value"}),
    Row(59, "anim_loop", {"data32"}),
    Row(60, "face_target", {}),
    Row(61, "fire", {"op61_origin", "pstr", "code32"}),
    Row(62, "if_target_angle", {"cond", "action"}),
    Row(63, "set_flag148_10_inv", {"u8"}),
    Row(64, "wait", {"value"}),
    Row(65, "set_var", {"u8", "u8", "f32"}),
    Row(66, "add_var", {"u8", "u8", "f32"}),
    Row(67, "if_var", {"u8", "u8", "cond", "action"}),
    Row(68, "set_flag", {"u8", "u8"}),
    Row(69, "clear_flag", {"u8", "u8"}),
    Row(70, "toggle_flag", {"u8", "u8"}),
    Row(71, "if_flag_set", {"u8", "u8", "action"}),
    Row(72, "if_flag_clear", {"u8", "u8", "action"}),
    Row(73, "set_obey_level", {"u8"}),
    Row(74, "attach_to", {"u8", "u8", "pstr"}),
    Row(75, "stop_motion", {}),
    Row(76, "set_death_script", {"code32"}),
    Row(77, "debug_msg", {"u8", "pstr"}),
    Row(78, "move_to", {"f32", "f32", "f32"}),
    Row(79, "set_pos", {"f32", "f32", "f32"}),
    Row(80, "add_vel_local", {"f32", "f32", "f32"}),
    Row(81, "push_hit_dir", {"u8", "value"}),
    Row(82, "set_friction", {"value"}),
    Row(83, "set_scale", {"op83_args"}),
    Row(84, "set_height_offset", {"value"}),
    Row(85, "set_rolling", {"u8"}),
    Row(86, "spawn", {"f32", "f32", "f32", "pstr", "code32"}),
    Row(87, "if_vuzo_looks_at_me", {"u16", "u16", "u8", "action"}),
    Row(88, "set_move_x", {"u8"}),
    Row(89, "play_sound", {"u8", "op89_position", "pstr"}),
    Row(90, "model_texture_frame", {"pstr", "f32"}),
    Row(91, "set_path_speed", {"value"}),
    Row(92, "if_anim_frame", {"u16", "action"}),
    Row(93, "accel_toward_point", {"f32", "f32", "f32", "f32"}),
    Row(94, "goto_weighted", {"repeat:u8,code32"}),
    Row(95, "gosub_weighted", {"repeat:u8,code32"}),
    Row(96, "if_vuzo_in_rect", {"f32", "f32", "f32", "f32", "action"}),
    Row(97, "set_banking", {"u8"}),
    Row(98, "group_set_state", {"u8", "u8"}),
    Row(99, "group_on_hit", {"u8", "u8", "code32"}),
    Row(100, "arena_show", {"pstr"}),
    Row(101, "aim_target", {}),
    Row(102, "if_path_done", {"action"}),
    Row(103, "if_vuzo_in_box", {"f32", "f32", "f32", "f32", "f32", "f32", "action"}),
    Row(104, "aim_target_inaccurate", {"f32"}),
    Row(105, "turn_to_target_offset3d", {"f32", "f32", "f32", "f32", "f32"}),
    Row(106, "set_302", {"f32"}),
    Row(107, "set_loop_sound", {"pstr"}),
    Row(108, "if_touching_vuzo", {"action"}),
    Row(109, "hurt_vuzo", {"u8"}),
    Row(110, "delete_self", {}),
    Row(111, "set_instance", {"u32"}),
    Row(112, "teleport_player", {"pstr", "f32", "f32", "f32", "f32"}),
    Row(113, "spawn_relative", {"f32", "f32", "f32", "pstr", "code32"}),
    Row(114, "if_player_on_me", {"action"}),
    Row(115, "if_wall", {"f32", "f32", "action"}),
    Row(116, "flags_set", {"u32"}),
    Row(117, "flags_clear", {"u32"}),
    Row(118, "anim_end_frame", {"s32"}),
    Row(119, "if_count_alive", {"pstr", "cond", "action"}),
    Row(120, "set_pitch", {"f32"}),
    Row(121, "if_floor_below", {"f32", "action"}),
    Row(122, "turn_pitch", {"f32", "f32"}),
    Row(123, "if_not_in_player_arena", {"action"}),
    Row(124, "path_yaw_offset", {"f32"}),
    Row(125, "clear_gosub_stack", {}),
    Row(126, "aim_pitch_target", {}),
    Row(127, "if_health", {"cond", "action"}),
    Row(128, "attach_effect", {"pstr", "u8", "u8"}),
    Row(129, "blow_off_parts", {"u8", "op129_parts"}),
    Row(130, "special_130", {}),
    Row(131, "special_event", {"u8"}),
    Row(132, "spawn_effect", {"u8", "u8", "op132_position"}),
    Row(133, "arena_texture_frame", {"pstr", "u8", "f32"}),
    Row(134, "turn_roll", {"value"}),
    Row(135, "raise_573aa8", {"f32"}),
    Row(136, "spawn_debris", {"u8", "f32", "f32", "f32", "f32", "u8", "f32", "f32", "f32", "f32"}),
    Row(137, "shatter_group", {"u8", "f32", "f32", "f32"}),
    Row(138, "shatter_group_dir", {"u8", "f32", "f32", "f32", "f32", "f32", "f32", "f32", "f32", "f32"}),
    Row(139, "shatter_group_point", {"u8", "f32", "f32", "f32", "f32", "f32", "f32"}),
    Row(140, "group_set_texture", {"u8", "s16"}),
    Row(142, "fan_create", {"u8", "pstr", "u8", "u8", "f32"}),
    Row(143, "fan_remove", {"pstr"}),
    Row(144, "fan_create_box", {"pstr", "f32", "f32", "f32", "f32", "f32", "f32", "u8", "u8", "f32"}),
    Row(145, "fan_set_strength", {"pstr", "f32", "f32"}),
    Row(146, "conveyor_create", {"u8", "pstr", "f32", "f32", "f32", "f32", "f32", "f32"}),
    Row(147, "conveyor_remove", {"pstr"}),
    Row(148, "conveyor_set_speed", {"pstr", "f32", "f32"}),
    Row(149, "spawn_connector", {"f32", "f32", "f32", "f32", "s32", "pstr", "pstr", "code32"}),
    Row(150, "door_set_anims", {"data32", "data32"}),
    Row(151, "door_set_names", {"pstr", "pstr", "pstr", "pstr"}),
    Row(152, "door_set_flags", {"u32"}),
    Row(153, "door_set_param", {"f32"}),
    Row(154, "wait_anim_frame", {"s16"}),
    Row(155, "if_timer_value", {"value", "action"}),
    Row(156, "spawn_at_point", {"u8", "pstr", "code32"}),
    Row(157, "vel_away_from", {"pstr", "s32", "f32"}),
    Row(158, "touch_damage", {"u8", "u16", "u32", "op158_hit_target"}),
    Row(159, "spawn_box", {"op159_position", "f32", "f32", "f32", "pstr", "code32"}),
    Row(160, "if_yaw", {"cond", "action"}),
    Row(161, "spawn_flagged", {"f32", "f32", "f32", "pstr", "code32"}),
    Row(162, "arena_counter_set", {"u8", "s16"}),
    Row(163, "if_arena_counter", {"u8", "cond", "action"}),
    Row(164, "path_speed_by_vuzo", {"u8", "op164_params"}),
    Row(165, "if_no_bomb", {"action"}),
    Row(166, "if_bomb_visible", {"action"}),
    Row(167, "move_to_bomb", {"f32"}),
    Row(168, "group_set_hit_flags", {"u8", "u8"}),
    Row(169, "set_roll_radius", {"value"}),
    Row(170, "inherit_vuzo_vel", {"f32"}),
    Row(171, "if_is_573c30", {"action"}),
    Row(172, "explosion", {"op172_position", "f32"}),
    Row(173, "teleport_player_keep", {"op173_target"}),
    Row(174, "if_ammo", {"u8", "u8", "f32", "op174_b", "action"}),
    Row(175, "if_inventory", {"u8", "u8", "f32", "op175_b", "action"}),
    Row(176, "if_flag_40000", {"action"}),
    Row(177, "set_blast_range", {"value"}),
    Row(178, "explosion_damage", {"op178_position", "f32", "f32", "f32", "u8"}),
    Row(179, "spawn_partner", {"pstr", "code32"}),
    Row(180, "snap_to_partner", {"op180_offset"}),
    Row(181, "boss_bar", {"op181_source"}),
    Row(182, "switch_goto", {"u8", "u8", "repeat:code32"}),
    Row(183, "switch_gosub", {"u8", "u8", "repeat:code32"}),
    Row(184, "explode", {"f32", "f32", "f32"}),
    Row(185, "if_speed", {"cond", "action"}),
    Row(186, "anim_fps_from_speed", {"u8", "f32"}),
    Row(187, "random_kick", {"f32", "f32"}),
    Row(188, "if_target_dist2d", {"cond", "action"}),
    Row(189, "lob_to_vuzo", {"op189_args"}),
    Row(190, "fan_enable", {"u8", "pstr"}),
    Row(191, "if_vuzo_delta", {"u8", "cond", "action"}),
    Row(192, "if_no_flat_floor_at", {"f32", "f32", "f32", "f32", "action"}),
    Row(193, "face_mode", {"op193_mode"}),
    Row(194, "group_state_near_player", {"u8", "u8", "u8", "u8", "u8"}),
    Row(195, "if_hit_weapon", {"s8", "action"}),
    Row(196, "set_camera_limit_yield", {"value"}),
    Row(197, "find_advance_spot", {"action"}),
    Row(198, "set_weak_parts", {"pstr", "u8", "u32", "u32"}),
    Row(199, "set_104", {"value"}),
    Row(200, "move_to_point", {"f32", "f32", "f32", "f32", "action"}),
    Row(201, "push_dir", {"f32", "f32"}),
    Row(202, "set_574304", {"s8"}),
    Row(203, "camera_track", {"op203_height"}),
    Row(204, "avoid_objects", {}),
    Row(205, "set_21f", {"u8"}),
    Row(206, "spawn_along_path", {"data32", "f32", "pstr", "code32"}),
    Row(207, "turn_to_yaw", {"f32", "f32", "action"}),
    Row(208, "if_part_hit", {"pstr", "action"}),
    Row(209, "if_player_on_me_low", {"action"}),
    Row(210, "set_2c0", {"value"}),
    Row(211, "stop_velocity", {}),
    Row(212, "if_hit_fd", {"action"}),
    Row(213, "if_partner_distance", {"cond", "action"}),
    Row(214, "if_partner_angle", {"cond", "action"}),
    Row(215, "screen_flash", {"value"}),
    Row(216, "add_var_dt", {"u8", "u8", "f32"}),
    Row(217, "global_573c4c_add", {"u8", "s32"}),
    Row(218, "set_f13c", {"f32"}),
    Row(219, "if_gun_aim", {"f32", "f32", "action"}),
    Row(220, "place_x_near_player", {"f32", "f32", "f32"}),
    Row(221, "pick_waypoint8", {"u8", "action"}),
    Row(222, "if_opcode_count", {"cond", "action"}),
    Row(223, "arena_set_neighbour", {"pstr"}),
    Row(224, "wind_zone", {"op224_params"}),
    Row(225, "if_vuzo_on_floor", {"action"}),
    Row(226, "jump_to", {"f32", "f32", "f32", "f32", "f32"}),
    Row(227, "partner_flank", {"code32", "code32"}),
    Row(228, "link_partners", {"op228_type_name"}),
    Row(229, "turn_and_jump_to_dest", {"f32", "action"}),
    Row(230, "spawn_ex", {"f32", "f32", "f32", "f32", "s32", "pstr", "code32"}),
    Row(231, "if_move_idle_flag", {"action"}),
    Row(232, "if_option", {"u8", "action"}),
    Row(233, "if_sound_playing", {"pstr", "action"}),
    Row(234, "if_target_angle_signed", {"cond", "action"}),
    Row(235, "turn_to_target_offset", {"f32", "f32", "f32", "f32"}),
    Row(236, "if_no_floor_at", {"f32", "f32", "f32", "action"}),
    Row(237, "if_self_in_box", {"f32", "f32", "f32", "f32", "f32", "f32", "action"}),
    Row(238, "if_self_pos", {"u8", "cond", "action"}),
    Row(239, "set_27c", {"f32", "f32", "f32", "f32", "f32", "f32"}),
    Row(240, "set_hurt_flash", {"u8"}),
    Row(241, "if_player_health", {"cond", "action"}),
    Row(242, "set_2d0_block", {"op242_params"}),
    Row(243, "if_point_sees_player", {"u8", "u16", "action"}),
    Row(244, "set_global_573bd4", {"u8", "f32"}),
    Row(245, "find_object", {"op245_args"}),
    Row(246, "turn_to_linked", {"u8", "f32"}),
    Row(247, "hud_message", {"u8", "pstr", "f32"}),
    Row(248, "push_vuzo", {"op248_args"}),
    Row(249, "if_own_sound", {"u8", "action", "op249_sound"}),
    Row(250, "if_in_box", {"u8", "op250_type_name", "u8", "op250_box", "action"}),
    Row(251, "set_target_mode", {"u8"}),
    Row(252, "gosub", {"repeat:code32"}),
    Row(253, "return", {}),
    NameOnly(255, "end_frame"),
};
// clang-format on

constexpr std::size_t TotalKinds = [] {
    // Sums the layout lengths so that Tables::Kinds has exactly as many slots as Build fills.
    std::size_t n = 0;
    for (const SourceRow& row : Rows) n += row.KindCount;
    return n;
}();

// Name is empty for an unused opcode slot, including slot 0. First and Count locate the opcode's
// kinds in Tables::Kinds. At most 255 rows of at most 10 kinds each fit easily in uint16, and a
// count of 10 fits in uint8.
struct Entry {
    std::string_view Name; // empty: the opcode is unknown
    bool HasLayout = false;
    std::uint16_t First = 0;
    std::uint8_t Count = 0;
};

// Entries is indexed directly by opcode number; Kinds holds every layout back to back in row
// order; Names and Layouts count the rows with a name and with a layout.
struct Tables {
    std::array<Entry, 256> Entries{};
    std::array<OperandKind, TotalKinds> Kinds{};
    int Names = 0;
    int Layouts = 0;
};

// Turns the rows into the lookup tables; a kind name that is no kind, a repeated opcode or an
// opcode out of range stops the build.
consteval Tables Build() {
    // next is the write position in Kinds, and each row takes the slots after the previous one.
    // Example: opcode 1 has an empty layout, giving First 0 and Count 0. Opcode 2 has six kinds,
    // giving First 0 and Count 6 with next moving to 6, so opcode 3 gets First 6 and Count 1.
    // Every throw here stops compilation.
    Tables t;
    std::size_t next = 0;
    for (const SourceRow& row : Rows) {
        // The range starts at 1, so slot 0 is never filled and stays unknown.
        if (row.Opcode < 1 || row.Opcode > 255) throw "opcode out of range";
        Entry& e = t.Entries[static_cast<std::size_t>(row.Opcode)];
        // A filled slot is recognised by its nonempty name. This check works only because a row
        // with an empty name is refused just below.
        if (!e.Name.empty()) throw "opcode listed twice";
        if (row.Name.empty()) throw "opcode without a name";
        e.Name = row.Name;
        e.HasLayout = row.HasLayout;
        e.First = static_cast<std::uint16_t>(next);
        e.Count = static_cast<std::uint8_t>(row.KindCount);
        for (std::size_t i = 0; i < row.KindCount; ++i) {
            // Each kind name is parsed here, so a misspelt name in any row fails the build.
            std::optional<OperandKind> kind = ParseKind(row.Kinds[i]);
            if (!kind) throw "unknown operand kind in a layout";
            t.Kinds[next++] = *kind;
        }
        ++t.Names;
        if (row.HasLayout) ++t.Layouts;
    }
    return t;
}

// Built is a compile-time constant. The assert pins 251 named opcodes, of which 250 have a layout,
// opcode 255 being the name-only one.
constexpr Tables Built = Build();
static_assert(Built.Names == 251 && Built.Layouts == 250);
// The four gaps in the numbering, which must stay unknown.
static_assert(Built.Entries[7].Name.empty() && Built.Entries[30].Name.empty() &&
              Built.Entries[141].Name.empty() && Built.Entries[254].Name.empty());
static_assert(Built.Entries[255].Name == "end_frame" && !Built.Entries[255].HasLayout);

// Every kind is used by at least one layout.
static_assert([] {
    // Marks each kind that appears in some layout. A kind that only a repeat element names, or
    // that no row uses, fails the build.
    std::array<bool, OperandKindCount> used{};
    for (OperandKind kind : Built.Kinds) used[static_cast<std::size_t>(kind)] = true;
    for (bool u : used) {
        if (!u) return false;
    }
    return true;
}());

// Opcodes after which execution does not fall through: stop_script, goto, goto_weighted,
// delete_self, switch_goto, explode, return and end_frame. The gosub forms 95, 183 and 252 are not
// in the set. The assert below requires each of these opcodes to be named.
constexpr std::array<std::uint8_t, 8> Enders = {9, 12, 94, 110, 182, 184, 253, 255};
static_assert([] {
    for (std::uint8_t op : Enders) {
        if (Built.Entries[op].Name.empty()) return false;
    }
    return true;
}());

// Returns null for a number outside 0 to 255 or for an unnamed slot; otherwise a pointer into the
// static Built, valid for the program's lifetime.
constexpr const Entry* EntryOf(int opcode) {
    if (opcode < 0 || opcode > 255) return nullptr;
    const Entry& e = Built.Entries[static_cast<std::size_t>(opcode)];
    return e.Name.empty() ? nullptr : &e;
}

} // namespace

// A value outside the enum, for example static_cast<OperandKind>(200), gives an empty view instead
// of reading past the array.
std::string_view KindName(OperandKind kind) {
    auto i = static_cast<std::size_t>(kind);
    return i < KindNames.size() ? KindNames[i] : std::string_view{};
}

// Uses the same exact search as Build, so "code32" matches and "Code32" does not.
std::optional<OperandKind> KindOf(std::string_view name) {
    return ParseKind(name);
}

// RepeatU8Code32 yields two kinds per element and the other two repeat kinds yield one; any
// non-repeat kind yields an empty span.
std::span<const OperandKind> RepeatedKinds(OperandKind kind) {
    switch (kind) {
    case OperandKind::RepeatCode32: return RepeatCode32Element;
    case OperandKind::RepeatPstr: return RepeatPstrElement;
    case OperandKind::RepeatU8Code32: return RepeatU8Code32Element;
    default: return {};
    }
}

// Returns none for negative numbers, numbers above 255 and the four unnamed opcodes.
std::optional<std::string_view> ScriptOpcodes::NameTable::Find(int opcode) const {
    const Entry* e = EntryOf(opcode);
    if (!e) return std::nullopt;
    return e->Name;
}

// 251, as the static assert on Built pins.
int ScriptOpcodes::NameTable::Count() const {
    return Built.Names;
}

// Opcode 255 returns none because it has no layout. Opcode 1 returns a present, empty span, and
// opcode 2 a span of six kinds starting at index 0 of Built.Kinds.
std::optional<std::span<const OperandKind>> ScriptOpcodes::LayoutTable::Find(int opcode) const {
    const Entry* e = EntryOf(opcode);
    if (!e || !e->HasLayout) return std::nullopt;
    return std::span<const OperandKind>(Built.Kinds.data() + e->First, e->Count);
}

// 250: every named opcode except 255.
int ScriptOpcodes::LayoutTable::Count() const {
    return Built.Layouts;
}

// Linear scan of the eight enders; any number outside them, including those above 255, gives
// false.
bool ScriptOpcodes::EnderSet::Contains(int opcode) const {
    for (std::uint8_t op : Enders) {
        if (op == opcode) return true;
    }
    return false;
}

// Always 8, the size of Enders.
int ScriptOpcodes::EnderSet::Count() const {
    return static_cast<int>(Enders.size());
}

} // namespace Qel::Formats
