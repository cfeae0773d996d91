#version 450
// Display gamma: red, green and blue of the frame raised to gamma.x; alpha becomes 1.
layout(location = 0) in vec2 v_texcoord;

layout(set = 2, binding = 0) uniform sampler2D frame_texture;

layout(set = 3, binding = 0) uniform GammaUniforms {
    vec4 gamma; // only x is read
};

layout(location = 0) out vec4 out_colour;

void main() {
    vec3 c = textureLod(frame_texture, v_texcoord, 0.0).rgb;
    float g = gamma.x;
    // pow may go through exp2(log2(x)), which is not exact: 1 passes the frame through as it is.
    out_colour = vec4(g == 1.0 ? c : pow(c, vec3(g)), 1.0);
}
