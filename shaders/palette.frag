#version 450
// Palette-indexed texturing: index 0 is transparent, other indices look up the palette.
layout(location = 0) in vec2 v_texcoord;
layout(location = 1) in vec4 v_colour;

layout(set = 2, binding = 0) uniform sampler2D index_texture;
layout(set = 2, binding = 1) uniform sampler2D palette_texture;

layout(set = 3, binding = 0) uniform FragmentUniforms {
    vec4 colour;
    int textured;
    int frame_count;
    int frame;
    int unused;
};

layout(location = 0) out vec4 out_colour;

void main() {
    if (textured == 0) {
        out_colour = colour * v_colour;
        return;
    }
    vec2 uv = v_texcoord;
    if (frame_count > 1) uv.y = (fract(uv.y) + float(frame)) / float(frame_count);
    int i = int(roundEven(texture(index_texture, uv).r * 255.0));
    if (i == 0) discard;
    out_colour = vec4(texelFetch(palette_texture, ivec2(i, 0), 0).rgb, 1.0) * colour * v_colour;
}
