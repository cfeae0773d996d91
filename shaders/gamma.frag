#version 450
// Display gamma: every colour channel raised to gamma.x.
layout(location = 0) in vec2 v_texcoord;

layout(set = 2, binding = 0) uniform sampler2D frame_texture;

layout(set = 3, binding = 0) uniform GammaUniforms {
    vec4 gamma;
};

layout(location = 0) out vec4 out_colour;

void main() {
    vec3 c = textureLod(frame_texture, v_texcoord, 0.0).rgb;
    out_colour = vec4(pow(c, vec3(gamma.x)), 1.0);
}
