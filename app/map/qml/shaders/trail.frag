// Added to the picture in the colour of its kind: a steady line with a bright packet running along
// it. Allowed packets run out to the destination; asked arcs breathe; refused ones are dashed, their
// packet running back.
VARYING vec2 vAlong;
VARYING vec2 vKind;

void MAIN()
{
    float along = vAlong.x;
    float emphasis = vAlong.y;
    float phase = vKind.x;
    float mode = vKind.y;
    vec3 colour = mode > 1.5 ? deny.rgb : (mode > 0.5 ? ask.rgb : allow.rgb);
    float head = fract(clock * 0.45 + phase);
    float base = 0.3;
    if (mode > 1.5) {
        head = 1.0 - head;
        base *= 0.3 + 0.7 * step(0.4, fract(along * 18.0 - clock * 1.2));
    } else if (mode > 0.5) {
        base *= 0.6 + 0.4 * sin(clock * 5.0 + phase * 6.0);
    }
    float d = along - head;
    float packet = exp(-d * d * 260.0);
    FRAGCOLOR = vec4(colour * (base + packet * 0.9) * emphasis, 1.0);
}
