#version 450
// Depth only: transparent texels (index 0) write no depth.
layout(location = 0) in vec2 v_texcoord;

layout(set = 2, binding = 0) uniform sampler2D index_texture;

layout(set = 3, binding = 0) uniform FragmentUniforms {
    vec4 colour;
    int textured;
    int frame_count;
    int frame;
    int unused;
};

void main() {
    if (textured == 0) return;
    vec2 uv = v_texcoord;
    if (frame_count > 1) uv.y = (fract(uv.y) + float(frame)) / float(frame_count);
    if (int(roundEven(texture(index_texture, uv).r * 255.0)) == 0) discard;
}
