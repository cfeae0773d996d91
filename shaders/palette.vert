#version 450
// Mesh vertices to clip space (row vectors: clip = (position, 1) x view_projection).
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in vec4 colour;

layout(set = 1, binding = 0) uniform VertexUniforms {
    layout(row_major) mat4 view_projection;
};

layout(location = 0) out vec2 v_texcoord;
layout(location = 1) out vec4 v_colour;

void main() {
    gl_Position = vec4(position, 1.0) * view_projection;
    v_texcoord = texcoord;
    v_colour = colour;
}
