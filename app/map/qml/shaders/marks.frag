// The kind's colour (sRGB), scaled by the opacity for the added pillars and the caps' shaded base.
VARYING vec2 vKind;

void MAIN()
{
    float kind = vKind.x;
    vec3 colour = kind > 2.5 ? home.rgb : (kind > 1.5 ? deny.rgb : (kind > 0.5 ? ask.rgb : allow.rgb));
    FRAGCOLOR = vec4(colour * vKind.y, 1.0);
}
