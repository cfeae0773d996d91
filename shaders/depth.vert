#version 450
// Depth only: positions through one transform, texture coordinates for the alpha test.
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texcoord;

layout(set = 1, binding = 0) uniform VertexUniforms {
    layout(row_major) mat4 transform;
};

layout(location = 0) out vec2 v_texcoord;
// Both programs compute the clip position alike, so that the lit pass can test against the
// prepass's depth.
invariant gl_Position;

void main() {
    gl_Position = vec4(position, 1.0) * transform;
    v_texcoord = texcoord;
}
