#version 450
// The full-screen triangle: vertices 0, 1, 2 at clip (-1, -1), (3, -1), (-1, 3) with texture
// coordinates (0, 1), (2, 1), (0, -1); the visible part spans (0, 0) at the top left to (1, 1)
// at the bottom right.
layout(location = 0) out vec2 v_texcoord;

void main() {
    vec2 p = vec2(gl_VertexIndex == 1 ? 3.0 : -1.0, gl_VertexIndex == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
    v_texcoord = vec2((p.x + 1.0) * 0.5, (1.0 - p.y) * 0.5);
}
