#version 450
// Lit draws: clip position, texture coordinate and world position.
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texcoord;

layout(set = 1, binding = 0) uniform VertexUniforms {
    layout(row_major) mat4 transform;
    layout(row_major) mat4 world;
};

layout(location = 0) out vec2 v_texcoord;
layout(location = 1) out vec3 v_world;
// Both programs compute the clip position alike, so that the lit pass can test against the
// prepass's depth.
invariant gl_Position;

void main() {
    gl_Position = vec4(position, 1.0) * transform;
    v_texcoord = texcoord;
    v_world = (vec4(position, 1.0) * world).xyz;
}
