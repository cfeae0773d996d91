#version 450
// Every lit draw, sprite and enhanced overlay. Modes: 1 lit triangles (hemisphere, sun with its
// shadow map, point lights, exposure and a soft tone shoulder), 2 lit lines and sprites (the
// albedo alone), then haze, the return to display colour and a dither; 3 an overlay filtered
// from palette indices, 4 an overlay from a colour image, both shown as they are. Lighting is
// done in linear light: display colours are raised to 2.2 on entry and to 1 / 2.2 on exit.
layout(location = 0) in vec2 v_texcoord;
layout(location = 1) in vec3 v_world;

layout(set = 2, binding = 0) uniform sampler2D index_texture;   // read with texelFetch (mode 3)
layout(set = 2, binding = 1) uniform sampler2D palette_texture; // read with texelFetch
layout(set = 2, binding = 2) uniform sampler2D shadow_map;      // read with texelFetch
layout(set = 2, binding = 3) uniform sampler2DArray colour_texture; // one layer per frame

layout(set = 3, binding = 0) uniform FragmentUniforms {
    vec4 colour;     // the material's colour
    int textured;    // 1 when the material has a texture
    int frame_count; // frames of the texture
    int frame;       // the frame to show
    int mode;        // 1 lit triangles, 2 lit lines and sprites, 3 and 4 overlays
    layout(row_major) mat4 sun_matrix; // world to the shadow map's clip space
    vec4 sun;        // (direction the sunlight travels, exposure)
    vec4 sun_colour; // (linear sun colour, 0)
    vec4 sky;        // (colour of surfaces facing up, tone knee)
    vec4 ground;     // (colour of surfaces facing down, 0)
    vec4 camera;     // (camera position, 0)
    vec4 haze;       // (display colour of the haze, density per world unit)
    vec4 shadow;     // (map side, depth bias, normal offset, 1 when shadowed)
};

const int MaxLights = 16;
layout(set = 3, binding = 1) uniform PointLights {
    vec4 light_count;             // (n, 0, 0, 0)
    vec4 lights[2 * MaxLights];   // (position, radius), (colour, 0) per light
};

layout(location = 0) out vec4 out_colour;

const float ToLinear = 2.2;
const float ToDisplay = 0.45454547; // 1 / 2.2

vec3 palette(int i) {
    return texelFetch(palette_texture, ivec2(i, 0), 0).rgb;
}

// A texel of the index texture's frame f (rows f h .. f h + h - 1) as a colour with alpha:
// transparent black outside the frame (no wrapping) and for index 0.
vec4 index_texel(int x, int y, ivec2 size, int h, int f) {
    if (x < 0 || y < 0 || x >= size.x || y >= h) return vec4(0.0);
    int i = int(roundEven(texelFetch(index_texture, ivec2(x, y + f * h), 0).r * 255.0));
    return i == 0 ? vec4(0.0) : vec4(palette(i), 1.0);
}

// Bilinear filtering of palette colours, the transparent border taking part at the edges.
vec4 filtered_indices(vec2 uv, int frames) {
    ivec2 size = textureSize(index_texture, 0);
    int count = max(frames, 1);
    int h = size.y / count;
    int f = count > 1 ? frame : 0;
    vec2 p = uv * vec2(size.x, h) - 0.5;
    ivec2 p0 = ivec2(floor(p));
    vec2 g = fract(p);
    vec4 top = mix(index_texel(p0.x, p0.y, size, h, f), index_texel(p0.x + 1, p0.y, size, h, f), g.x);
    vec4 bottom = mix(index_texel(p0.x, p0.y + 1, size, h, f), index_texel(p0.x + 1, p0.y + 1, size, h, f), g.x);
    return mix(top, bottom, g.y);
}

// 1 where the sun reaches the point, 0 in shadow; fades to lit toward the map's border.
float sun_visibility(vec3 w, vec3 n, bool shadowed) {
    if (!shadowed) return 1.0;
    vec4 q = vec4(w + n * shadow.z, 1.0) * sun_matrix;
    vec2 xy = q.xy / q.w;
    float m = max(abs(xy.x), abs(xy.y));
    if (!(m < 1.0) || q.z >= 1.0) return 1.0;
    vec2 t = vec2(xy.x * 0.5 + 0.5, 0.5 - xy.y * 0.5) * shadow.x - 0.5;
    ivec2 i0 = ivec2(floor(t));
    vec2 g = fract(t);
    int last = int(shadow.x) - 1;
    float z = q.z - shadow.y;
    float k00 = z <= texelFetch(shadow_map, clamp(i0, ivec2(0), ivec2(last)), 0).r ? 1.0 : 0.0;
    float k10 = z <= texelFetch(shadow_map, clamp(i0 + ivec2(1, 0), ivec2(0), ivec2(last)), 0).r ? 1.0 : 0.0;
    float k01 = z <= texelFetch(shadow_map, clamp(i0 + ivec2(0, 1), ivec2(0), ivec2(last)), 0).r ? 1.0 : 0.0;
    float k11 = z <= texelFetch(shadow_map, clamp(i0 + ivec2(1, 1), ivec2(0), ivec2(last)), 0).r ? 1.0 : 0.0;
    float s0 = mix(mix(k00, k10, g.x), mix(k01, k11, g.x), g.y);
    return mix(s0, 1.0, clamp((m - 0.9) * 10.0, 0.0, 1.0));
}

// The sum of the first count point lights at w: each fades as (1 - d^2 / r^2)^2 to nothing at
// its radius.
vec3 point_lights(vec3 w, vec3 n, int count) {
    vec3 sum = vec3(0.0);
    for (int i = 0; i < min(count, MaxLights); ++i) {
        vec3 l = lights[2 * i].xyz - w;
        float d2 = dot(l, l);
        float r2 = lights[2 * i].w * lights[2 * i].w;
        if (d2 >= r2) continue;
        float f = 1.0 - d2 / r2;
        sum += lights[2 * i + 1].rgb * clamp(dot(n, l / sqrt(max(d2, 0.0001))), 0.0, 1.0) * f * f;
    }
    return sum;
}

// Linear below the knee k, above it a shoulder that tends to 1 without reaching it.
vec3 tone(vec3 c, float k) {
    vec3 shoulder = 1.0 - (1.0 - k) * exp(-(c - k) / (1.0 - k));
    return mix(c, shoulder, greaterThanEqual(c, vec3(k)));
}

float dither() {
    vec2 p = gl_FragCoord.xy;
    return (fract(52.982918 * fract(0.06711056 * p.x + 0.00583715 * p.y)) - 0.5) * (1.0 / 255.0);
}

void main() {
    // Every decision on uniform values alone is tied to a per-pixel zero (a fragment's depth is
    // never above 1): otherwise the software Vulkan driver compiles, and keeps, a variant of the
    // program for the uniform values of every draw.
    int zero = int(gl_FragCoord.z > 2.0);
    int draw_mode = mode + zero;
    int frames = frame_count + zero;
    bool shadowed = shadow.w + float(zero) != 0.0;

    // The face normal from the world position's screen derivatives, turned toward the camera:
    // flat per triangle and lit alike from both sides. Taken before any discard.
    vec3 w = v_world;
    vec3 n = normalize(cross(dFdx(w), dFdy(w)));
    if (dot(n, camera.xyz - w) < 0.0) n = -n;

    vec4 t = vec4(1.0);
    if (textured + zero != 0) {
        if (draw_mode == 3)
            t = filtered_indices(v_texcoord, frames);
        else
            t = texture(colour_texture, vec3(v_texcoord, frames > 1 ? float(frame) : 0.0));
    }

    if (draw_mode == 3 || draw_mode == 4) {
        float a = t.a;
        vec3 rgb = a > 0.0 ? t.rgb / a : t.rgb;
        out_colour = vec4(rgb, a) * colour;
        return;
    }

    if (t.a < 0.5) discard;
    vec3 albedo = pow(max(t.rgb / t.a * colour.rgb, 0.0), vec3(ToLinear));
    vec3 c = albedo;
    if (draw_mode == 1) {
        vec3 hemisphere = mix(ground.rgb, sky.rgb, n.z * 0.5 + 0.5);
        vec3 direct = sun_colour.rgb * max(dot(n, -sun.xyz), 0.0);
        vec3 point = point_lights(w, n, int(light_count.x) + zero);
        c = tone(albedo * sun.w * (hemisphere + direct * sun_visibility(w, n, shadowed) + point), sky.w);
    }
    float h = 1.0 - exp(-haze.w * length(w - camera.xyz));
    c = mix(c, pow(max(haze.rgb, 0.0), vec3(ToLinear)), h);
    out_colour = vec4(pow(max(c, 0.0), vec3(ToDisplay)) + dither(), colour.a);
}
