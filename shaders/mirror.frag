#version 450
// Mirror surfaces: the panorama texel in the direction from the camera to the surface, its
// row shifted by the material. Every index is an ordinary palette colour here, 0 included.
layout(location = 0) in vec3 v_world;

layout(set = 2, binding = 0) uniform sampler2D panorama_texture; // read with texelFetch
layout(set = 2, binding = 1) uniform sampler2D palette_texture;  // read with texelFetch

layout(set = 3, binding = 0) uniform PanoramaUniforms {
    float wrap_width;      // panorama columns per full turn (W)
    float horizon_row;     // the panorama row of the horizon
    float panorama_offset; // column added to the heading
    float panorama_height; // rows of the panorama image (H)
    int top_colour;        // (not read here)
    int bottom_colour;     // (not read here)
    float row_shift;       // rows added by the mirror material
    int sampling;          // (not read here)
    vec4 camera_position;  // x, y, z
};

layout(location = 0) out vec4 out_colour;

// The remainder with the sign of a, and a wrapped into [0, b).
float fmod_a(float a, float b) { return a - b * trunc(a / b); }
float wrap(float a, float b) { return fmod_a(fmod_a(a, b) + b, b); }
int imod_a(int a, int b) { return a - b * (a / b); } // integer division truncates
int iwrap(int a, int b) { return imod_a(imod_a(a, b) + b, b); }

void main() {
    float w = wrap_width;
    float k = w * 0.15915494; // W / 2 pi
    vec3 d = normalize(v_world - camera_position.xyz);
    // The heading is measured from +y towards +x.
    float u = wrap(atan(d.x, d.y) * k + panorama_offset, w);
    float r = wrap(floor(horizon_row - asin(clamp(d.z, -1.0, 1.0)) * k) + row_shift, panorama_height);
    ivec2 texel = ivec2(iwrap(int(u), int(w)), int(r));
    int i = int(roundEven(texelFetch(panorama_texture, texel, 0).r * 255.0));
    out_colour = vec4(texelFetch(palette_texture, ivec2(i, 0), 0).rgb, 1.0);
}
