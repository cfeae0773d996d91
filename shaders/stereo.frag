#version 450
// Two eye images composed into one frame: side by side, interlaced rows, top and bottom, or
// the two lens-distorted halves of a phone viewer. Both images are read at level 0 through
// the bound sampler (linear, clamp to edge).
layout(location = 0) in vec2 v_texcoord;

layout(set = 2, binding = 0) uniform sampler2D left_texture;
layout(set = 2, binding = 1) uniform sampler2D right_texture;

layout(set = 3, binding = 0) uniform StereoUniforms {
    vec4 mode; // x the layout, y the eye swap, z the eye aspect
};

layout(location = 0) out vec4 out_colour;

vec4 eye(bool left, vec2 q) {
    return left ? textureLod(left_texture, q, 0.0) : textureLod(right_texture, q, 0.0);
}

void main() {
    float layout_ = mode.x;
    bool swap = mode.y > 0.5;
    float u = v_texcoord.x, v = v_texcoord.y;
    if (layout_ > 2.5) {
        // Phone viewer: each half of the screen is one eye, with barrel distortion.
        float a = mode.z;
        vec2 scale = vec2(a, 1.0);
        vec2 q = vec2(fract(2.0 * u), v);
        vec2 p = (q - 0.5) * 2.0 * scale;
        float r2 = dot(p, p);
        float a2 = a * a;
        p = p * (1.0 + 0.22 * r2 + 0.24 * r2 * r2) / (1.0 + 0.22 * a2 + 0.24 * a2 * a2);
        q = p / (2.0 * scale) + 0.5;
        if (q.x < 0.0 || q.x > 1.0 || q.y < 0.0 || q.y > 1.0)
            out_colour = vec4(0.0, 0.0, 0.0, 1.0);
        else
            out_colour = eye(u < 0.5, q);
    } else if (layout_ < 0.5) {
        // Side by side.
        out_colour = eye((u < 0.5) != swap, vec2(fract(2.0 * u), v));
    } else if (layout_ < 1.5) {
        // Interlaced: even pixel rows (counted from the top) show the left eye.
        int n = int(gl_FragCoord.y);
        out_colour = eye(((n & 1) == 0) != swap, v_texcoord);
    } else {
        // Top and bottom.
        out_colour = eye((v < 0.5) != swap, vec2(u, fract(2.0 * v)));
    }
}
