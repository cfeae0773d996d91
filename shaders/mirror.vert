#version 450
// Mirror surfaces: clip position, and the world position the panorama is looked up from.
// Row-vector matrices, as palette.vert explains.
layout(location = 0) in vec3 position;

layout(set = 1, binding = 0) uniform VertexUniforms {
    layout(row_major) mat4 view_projection;
};

layout(location = 0) out vec3 v_world;

void main() {
    gl_Position = vec4(position, 1.0) * view_projection;
    v_world = position;
}
