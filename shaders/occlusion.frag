#version 450
// Screen-space ambient occlusion: twelve samples on a spiral in the surface's tangent plane,
// started at an ordered-dither angle per pixel; what lies above the plane near the point
// darkens it. Sky pixels get 1, and the occlusion fades out with the haze distance.
layout(location = 0) in vec2 v_texcoord;

// Sampler slot 0 is bound but not read.
layout(set = 2, binding = 1) uniform sampler2D depth_texture; // read with texelFetch

layout(set = 3, binding = 0) uniform PostUniforms {
    layout(row_major) mat4 clip_to_view; // clip position to the position relative to the camera
    layout(row_major) mat4 view_to_clip; // its inverse
    vec4 screen;    // (width, height, 1 / width, 1 / height)
    vec4 occlusion; // (radius, strength, haze density, resolution divisor)
    vec4 glow;      // (not read here)
};

layout(location = 0) out vec4 out_colour;

const int ORDERED[16] = int[16](0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5);

// The scene's depth at a texture coordinate: the nearest texel, decoded from the two depth
// bands (0 to 0.5 and 0.5 to 1) to 0 .. 1; 1 and above where nothing was drawn.
float depth_at(vec2 q) {
    ivec2 size = ivec2(screen.xy);
    ivec2 texel = clamp(ivec2(q * screen.xy), ivec2(0), size - 1);
    float s = texelFetch(depth_texture, texel, 0).r;
    return s < 0.5 ? 2.0 * s : 2.0 * (s - 0.5);
}

// The point under a texture coordinate at a depth, relative to the camera, in world axes.
vec3 position_at(vec2 q, float d) {
    vec4 p = vec4(2.0 * q.x - 1.0, 1.0 - 2.0 * q.y, d, 1.0) * clip_to_view;
    return p.xyz / p.w;
}

vec3 position_at(vec2 q) {
    return position_at(q, depth_at(q));
}

// The shorter of the differences to the neighbours on either side (the backward one on a tie),
// so that the normal of a pixel at an edge comes from its own surface.
vec3 tangent(vec2 uv, vec3 p, vec2 step) {
    vec3 forward = position_at(uv + step) - p;
    vec3 backward = p - position_at(uv - step);
    return length(forward) < length(backward) ? forward : backward;
}

void main() {
    float radius = occlusion.x, strength = occlusion.y, density = occlusion.z;
    vec2 uv = v_texcoord;
    // At a reduced resolution: the centre of the full-resolution pixel under this one.
    if (occlusion.w > 1.0) uv = (floor(uv * screen.xy) + 0.5) * screen.zw;

    float d = depth_at(uv);
    if (d >= 1.0) {
        out_colour = vec4(1.0);
        return;
    }
    vec3 p = position_at(uv, d);
    float fog = exp(-density * length(p));

    vec3 normal = normalize(cross(tangent(uv, p, vec2(screen.z, 0.0)), tangent(uv, p, vec2(0.0, screen.w))));
    if (dot(normal, p) > 0.0) normal = -normal;

    uvec2 pixel = uvec2(gl_FragCoord.xy);
    float jitter = (float(ORDERED[(pixel.y % 4u) * 4u + pixel.x % 4u]) + 0.5) * 0.0625;

    vec3 e = abs(normal.z) < 0.9 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
    vec3 t = normalize(cross(normal, e));
    vec3 b = cross(normal, t);

    // The samples' clip positions from the clip images of the point and of the two tangents,
    // and their angles by one turn of the golden angle after another: the sum of the spiral's
    // terms with two matrix products in all instead of one per sample, and one sine and cosine.
    vec4 pc = vec4(p, 1.0) * view_to_clip;
    vec4 tc = vec4(t, 0.0) * view_to_clip;
    vec4 bc = vec4(b, 0.0) * view_to_clip;
    float start = jitter * 0.3926991;
    vec2 turn = vec2(cos(start), sin(start));
    const vec2 golden = vec2(cos(2.3999631), sin(2.3999631));
    float sum = 0.0;
    for (int i = 0; i < 12; ++i) {
        float distance = radius * (float(i) + jitter) / 12.0;
        vec4 c = pc + (tc * turn.x + bc * turn.y) * distance;
        turn = vec2(turn.x * golden.x - turn.y * golden.y, turn.x * golden.y + turn.y * golden.x);
        if (c.w <= 0.0) continue;
        vec2 q = vec2(c.x / c.w * 0.5 + 0.5, 0.5 - c.y / c.w * 0.5);
        if (q.x < 0.0 || q.x > 1.0 || q.y < 0.0 || q.y > 1.0) continue;
        float sd = depth_at(q);
        if (sd >= 1.0) continue;
        vec3 v = position_at(q, sd) - p;
        float d2 = dot(v, v);
        sum += max(dot(v, normal) - 0.02 * radius, 0.0) / (d2 + 0.01 * radius * radius) * radius *
               clamp(1.0 - d2 / (4.0 * radius * radius), 0.0, 1.0);
    }
    float o = clamp(1.0 - strength * sum / 12.0, 0.0, 1.0);
    out_colour = vec4(vec3(mix(1.0, o, fog)), 1.0);
}
