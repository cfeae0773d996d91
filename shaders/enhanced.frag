#version 450
// Lit draws: the colour texture tinted by the material.
layout(location = 0) in vec2 v_texcoord;
layout(location = 1) in vec3 v_world;

layout(set = 2, binding = 0) uniform sampler2D index_texture;
layout(set = 2, binding = 1) uniform sampler2D palette_texture;
layout(set = 2, binding = 2) uniform sampler2D shadow_map;
layout(set = 2, binding = 3) uniform sampler2DArray colour_texture;

layout(set = 3, binding = 0) uniform FragmentUniforms {
    vec4 colour;
    int textured;
    int frame_count;
    int frame;
    int mode;
    layout(row_major) mat4 sun_matrix;
    vec4 sun;
    vec4 sun_colour;
    vec4 sky;
    vec4 ground;
    vec4 camera;
    vec4 haze;
    vec4 shadow;
};

layout(set = 3, binding = 1) uniform PointLights {
    vec4 light_count;
    vec4 lights[32];
};

layout(location = 0) out vec4 out_colour;

void main() {
    vec4 t = vec4(1.0);
    if (textured != 0) t = texture(colour_texture, vec3(v_texcoord, frame_count > 1 ? float(frame) : 0.0));
    out_colour = vec4(t.rgb * colour.rgb, colour.a);
}
