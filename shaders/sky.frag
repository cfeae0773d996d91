#version 450
// The sky: the panorama column by heading and the row by elevation, the top and bottom palette
// colours above and below the image; nearest texels, or bilinear filtering of the palette
// colours (the top and bottom colours taking part at the image's edges).
layout(location = 0) in vec3 v_direction;

layout(set = 2, binding = 0) uniform sampler2D panorama_texture; // read with texelFetch
layout(set = 2, binding = 1) uniform sampler2D palette_texture;  // read with texelFetch

layout(set = 3, binding = 0) uniform PanoramaUniforms {
    float wrap_width;      // panorama columns per full turn (W)
    float horizon_row;     // the panorama row of the horizon
    float panorama_offset; // column added to the heading
    float panorama_height; // rows of the panorama image (H)
    int top_colour;        // palette index above the image
    int bottom_colour;     // palette index below the image
    float row_shift;       // (not read here)
    int sampling;          // 0 nearest, 1 linear
    vec4 camera_position;  // (not read here)
};

layout(location = 0) out vec4 out_colour;

// The remainder with the sign of a, and a wrapped into [0, b).
float fmod_a(float a, float b) { return a - b * trunc(a / b); }
float wrap(float a, float b) { return fmod_a(fmod_a(a, b) + b, b); }
int imod_a(int a, int b) { return a - b * (a / b); } // integer division truncates
int iwrap(int a, int b) { return imod_a(imod_a(a, b) + b, b); }

// The palette index at a panorama column and row.
int index_at(int column, int row) {
    if (row < 0) return top_colour;
    if (float(row) >= panorama_height) return bottom_colour;
    return int(roundEven(texelFetch(panorama_texture, ivec2(iwrap(column, int(wrap_width)), row), 0).r * 255.0));
}

vec3 palette(int i) {
    return texelFetch(palette_texture, ivec2(i, 0), 0).rgb;
}

void main() {
    vec3 d = normalize(v_direction);
    float k = wrap_width * 0.15915494; // W / 2 pi
    // The heading is measured from +y towards +x.
    float u = wrap(atan(d.x, d.y) * k + panorama_offset, wrap_width);
    float v = horizon_row - asin(clamp(d.z, -1.0, 1.0)) * k;
    // Nearest: the texel at (truncate(u), floor(v)) with weight 1 (u is never negative); linear:
    // the four texels around (u - 0.5, v - 0.5), blended by the fractions. One path for both,
    // exact for nearest, keeps texel reads out of branches (a branch between two lookup paths
    // made the software Vulkan driver leak memory on every frame).
    bool linear = sampling == 1;
    vec2 st = linear ? vec2(u, v) - 0.5 : vec2(u, v);
    ivec2 p0 = ivec2(floor(st));
    vec2 f = linear ? fract(st) : vec2(0.0);
    vec3 top = mix(palette(index_at(p0.x, p0.y)), palette(index_at(p0.x + 1, p0.y)), f.x);
    vec3 bottom = mix(palette(index_at(p0.x, p0.y + 1)), palette(index_at(p0.x + 1, p0.y + 1)), f.x);
    vec3 c = mix(top, bottom, f.y);
    out_colour = vec4(c, 1.0);
}
