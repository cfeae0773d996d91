#version 450
// Every textured or flat draw of the original look, and the canvas: mesh vertices to clip space.
//
// How matrices reach the shaders (all nine programs): the renderer works with row vectors, a
// point p becoming p x M, and keeps a Matrix4x4 in memory row by row (M11, M12, M13, M14, M21,
// ...). It pushes those 64 bytes unchanged. Each uniform block declares its matrices
// layout(row_major), so the four 16-byte rows in memory are the rows of the GLSL matrix and
// the GLSL matrix equals M; the shaders then multiply with the vector on the left,
// vec4(p, 1.0) * m, which is p x M. No matrix is transposed on either side.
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
