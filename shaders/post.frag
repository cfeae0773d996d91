#version 450
// The return to display colour: the scene darkened by its occlusion.
layout(location = 0) in vec2 v_texcoord;

layout(set = 2, binding = 0) uniform sampler2D scene_texture;
layout(set = 2, binding = 1) uniform sampler2D depth_texture;
layout(set = 2, binding = 2) uniform sampler2D occlusion_texture;

layout(set = 3, binding = 0) uniform PostUniforms {
    layout(row_major) mat4 clip_to_view;
    layout(row_major) mat4 view_to_clip;
    vec4 screen;
    vec4 occlusion;
    vec4 glow;
};

layout(location = 0) out vec4 out_colour;

void main() {
    vec3 c = textureLod(scene_texture, v_texcoord, 0.0).rgb;
    float s = textureLod(depth_texture, v_texcoord, 0.0).r;
    float d = s < 0.5 ? 2.0 * s : 2.0 * (s - 0.5);
    float ao = d >= 1.0 ? 1.0 : textureLod(occlusion_texture, v_texcoord, 0.0).r;
    out_colour = vec4(c * ao, 1.0);
}
