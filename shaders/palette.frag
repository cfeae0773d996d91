#version 450
// Palette-indexed texturing: the index texture's red channel holds the palette index; index 0
// is transparent (the fragment is discarded, colour and depth stay untouched); other indices
// take red, green and blue of the 256 x 1 palette, tinted by the material and the vertex.
layout(location = 0) in vec2 v_texcoord;
layout(location = 1) in vec4 v_colour;

layout(set = 2, binding = 0) uniform sampler2D index_texture;   // nearest, repeat
layout(set = 2, binding = 1) uniform sampler2D palette_texture; // read with texelFetch

layout(set = 3, binding = 0) uniform FragmentUniforms {
    vec4 colour;     // the material's tint
    int textured;    // 0 for a flat draw without texture
    int frame_count; // frames stacked vertically in the texture
    int frame;       // the frame to show
    int unused;
};

layout(location = 0) out vec4 out_colour;

void main() {
    if (textured == 0) {
        out_colour = colour * v_colour;
        return;
    }
    vec2 uv = v_texcoord;
    // The vertical coordinate wraps within one frame of the stacked frames.
    if (frame_count > 1) uv.y = (fract(uv.y) + float(frame)) / float(frame_count);
    int i = int(roundEven(texture(index_texture, uv).r * 255.0));
    if (i == 0) discard;
    out_colour = vec4(texelFetch(palette_texture, ivec2(i, 0), 0).rgb, 1.0) * colour * v_colour;
}
