#version 450
// Screen-space ambient occlusion: nothing occluded.
layout(location = 0) in vec2 v_texcoord;

// Sampler slot 0 is bound but not read.
layout(set = 2, binding = 1) uniform sampler2D depth_texture;

layout(set = 3, binding = 0) uniform PostUniforms {
    layout(row_major) mat4 clip_to_view;
    layout(row_major) mat4 view_to_clip;
    vec4 screen;
    vec4 occlusion;
    vec4 glow;
};

layout(location = 0) out vec4 out_colour;

void main() {
    out_colour = vec4(1.0);
}
