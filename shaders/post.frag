#version 450
// The return to display colour: the lit scene darkened by its occlusion, blurred over 4 x 4
// occlusion texels that lie in the pixel's own plane, plus a bloom from two coarse mip levels
// of the scene blended as a screen, and a dither. The arithmetic is done in linear light.
layout(location = 0) in vec2 v_texcoord;

layout(set = 2, binding = 0) uniform sampler2D scene_texture;     // linear, mip-mapped
layout(set = 2, binding = 1) uniform sampler2D depth_texture;     // read with texelFetch
layout(set = 2, binding = 2) uniform sampler2D occlusion_texture; // read with texelFetch

layout(set = 3, binding = 0) uniform PostUniforms {
    layout(row_major) mat4 clip_to_view; // clip position to the position relative to the camera
    layout(row_major) mat4 view_to_clip; // its inverse (not read here)
    vec4 screen;    // (width, height, 1 / width, 1 / height)
    vec4 occlusion; // (radius, strength, haze density, resolution divisor)
    vec4 glow;      // (strength, threshold, bloom scale, mip level)
};

layout(location = 0) out vec4 out_colour;

const float ToLinear = 2.2;
const float ToDisplay = 0.45454547; // 1 / 2.2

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
// as the occlusion pass takes it.
vec3 tangent(vec2 uv, vec3 p, vec2 step) {
    vec3 forward = position_at(uv + step) - p;
    vec3 backward = p - position_at(uv - step);
    return length(forward) < length(backward) ? forward : backward;
}

float dither() {
    vec2 p = gl_FragCoord.xy;
    return (fract(52.982918 * fract(0.06711056 * p.x + 0.00583715 * p.y)) - 0.5) * (1.0 / 255.0);
}

void main() {
    vec2 uv = v_texcoord;
    int k = max(int(occlusion.w), 1);
    vec3 l = pow(max(textureLod(scene_texture, uv, 0.0).rgb, 0.0), vec3(ToLinear));

    float d = depth_at(uv);
    if (d < 1.0) {
        vec3 p = position_at(uv, d);
        vec3 normal = normalize(cross(tangent(uv, p, vec2(screen.z, 0.0)), tangent(uv, p, vec2(0.0, screen.w))));
        if (dot(normal, p) > 0.0) normal = -normal;
        float tolerance = 0.02 * length(p);

        // The plane test without a division per texel: with A = (2 q.x - 1, 1 - 2 q.y, D, 1) x
        // clip_to_view, |(A.xyz / A.w - p) . n| > tolerance is |A . (n, -p . n)| > tolerance |A.w|,
        // and A . (n, -p . n) is (2 q.x - 1, 1 - 2 q.y, D, 1) . (clip_to_view (n, -p . n)).
        vec4 along = clip_to_view * vec4(normal, -dot(p, normal));
        vec4 w_of = clip_to_view[3];

        ivec2 b = ivec2(gl_FragCoord.xy) / k;
        ivec2 last = (ivec2(screen.xy) + k - 1) / k - 1;
        float sum = 0.0;
        int count = 0;
        for (int y = -2; y <= 1; ++y)
            for (int x = -2; x <= 1; ++x) {
                ivec2 o = clamp(b + ivec2(x, y), ivec2(0), last);
                vec2 q = (vec2(o) + 0.5) * screen.zw * float(k);
                float od = depth_at(q);
                if (!(od < 1.0)) continue;
                vec4 c = vec4(2.0 * q.x - 1.0, 1.0 - 2.0 * q.y, od, 1.0);
                if (abs(dot(c, along)) > tolerance * abs(dot(c, w_of))) continue;
                sum += texelFetch(occlusion_texture, o, 0).r;
                ++count;
            }
        l *= count > 0 ? sum / float(count) : texelFetch(occlusion_texture, b, 0).r;
    }

    vec3 g = pow(max(0.5 * textureLod(scene_texture, uv, glow.w).rgb + 0.5 * textureLod(scene_texture, uv, glow.w + 2.0).rgb,
                     0.0),
                 vec3(ToLinear));
    vec3 bloom = clamp((g * glow.x + max(g - glow.y, 0.0)) * glow.z, 0.0, 1.0);
    vec3 c = 1.0 - (1.0 - l) * (1.0 - bloom);
    out_colour = vec4(pow(max(c, 0.0), vec3(ToDisplay)) + dither(), 1.0);
}
