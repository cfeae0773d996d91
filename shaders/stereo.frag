#version 450
// Two eye images composed into one frame (side by side).
layout(location = 0) in vec2 v_texcoord;

layout(set = 2, binding = 0) uniform sampler2D left_texture;
layout(set = 2, binding = 1) uniform sampler2D right_texture;

layout(set = 3, binding = 0) uniform StereoUniforms {
    vec4 mode;
};

layout(location = 0) out vec4 out_colour;

void main() {
    vec2 q = vec2(fract(2.0 * v_texcoord.x), v_texcoord.y);
    bool left = (v_texcoord.x < 0.5) != (mode.y > 0.5);
    out_colour = left ? textureLod(left_texture, q, 0.0) : textureLod(right_texture, q, 0.0);
}
