// Sea, land by its relief, lakes, ice, a glowing coastline, a slow scan band and a rim toward the
// edge, from the look's eight colours (linear), written out in sRGB.
VARYING vec2 vRelief;
VARYING vec2 vWater;
VARYING vec3 vDirection;
VARYING vec3 vNormal;
VARYING vec3 vWorld;

void MAIN()
{
    float relief = vRelief.x;
    float land = vRelief.y;
    float lake = vWater.x;
    float ice = vWater.y;
    float onLand = smoothstep(0.46, 0.54, land);

    vec3 ocean = mix(c0.rgb, c7.rgb, 0.55 + 0.3 * vDirection.y * vDirection.y);
    vec3 ground = mix(c1.rgb, c2.rgb, clamp(relief * 1.6, 0.0, 1.0));
    ground = mix(ground, c3.rgb, clamp((relief - 0.55) * 1.8, 0.0, 1.0));
    vec3 colour = mix(ocean, ground, onLand);
    colour = mix(colour, c6.rgb * 0.6, smoothstep(0.5, 0.7, lake) * onLand);
    colour = mix(colour, mix(c3.rgb, vec3(0.85, 0.9, 0.95), 0.6), ice * onLand);

    float coast = 1.0 - smoothstep(0.0, 0.07, abs(land - 0.5));
    colour += c4.rgb * coast * 0.5;
    float band = exp(-pow((vDirection.y - sin(clock * 0.25)) * 12.0, 2.0));
    colour += c5.rgb * band * 0.06;

    vec3 light = normalize(vec3(-0.45, 0.6, 0.65));
    colour *= 0.5 + 0.5 * max(dot(vNormal, light), 0.0);
    float rim = 1.0 - max(dot(vNormal, normalize(CAMERA_POSITION - vWorld)), 0.0);
    colour += c4.rgb * pow(rim, 3.0) * 0.35;

    FRAGCOLOR = vec4(pow(max(colour, vec3(0.0)), vec3(1.0 / 2.2)), 1.0);
}
