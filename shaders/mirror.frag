#version 450
// Mirror surfaces: the panorama texel in the direction from the camera.
layout(location = 0) in vec3 v_world;

layout(set = 2, binding = 0) uniform sampler2D panorama_texture;
layout(set = 2, binding = 1) uniform sampler2D palette_texture;

layout(set = 3, binding = 0) uniform PanoramaUniforms {
    float wrap_width;
    float horizon_row;
    float panorama_offset;
    float panorama_height;
    int top_colour;
    int bottom_colour;
    float row_shift;
    int sampling;
    vec4 camera_position;
};

layout(location = 0) out vec4 out_colour;

void main() {
    vec3 d = normalize(v_world - camera_position.xyz);
    float k = wrap_width * 0.15915494;
    float u = mod(atan(d.x, d.y) * k + panorama_offset, max(wrap_width, 1.0));
    float r = mod(floor(horizon_row - asin(clamp(d.z, -1.0, 1.0)) * k) + row_shift, max(panorama_height, 1.0));
    int i = int(roundEven(texelFetch(panorama_texture, ivec2(int(u), int(r)), 0).r * 255.0));
    out_colour = vec4(texelFetch(palette_texture, ivec2(i, 0), 0).rgb, 1.0);
}
