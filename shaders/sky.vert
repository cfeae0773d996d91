#version 450
// The sky: a full-screen triangle at depth 0, and the world direction under each corner.
// Row-vector matrices, as palette.vert explains.
layout(set = 1, binding = 0) uniform VertexUniforms {
    layout(row_major) mat4 clip_to_direction;
};

layout(location = 0) out vec3 v_direction;

void main() {
    // Vertices 0, 1, 2 at (-1, -1), (3, -1), (-1, 3): one triangle covering the clip square.
    vec2 p = vec2(gl_VertexIndex == 1 ? 3.0 : -1.0, gl_VertexIndex == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
    vec4 d = vec4(p, 1.0, 1.0) * clip_to_direction;
    v_direction = d.xyz / d.w;
}
