// Drawn on the sphere's far side and added: brightest just outside the globe's edge, fading to
// nothing at the sphere's own edge.
VARYING vec3 vNormal;
VARYING vec3 vWorld;

void MAIN()
{
    float facing = abs(dot(normalize(vNormal), normalize(CAMERA_POSITION - vWorld)));
    float strength = clamp(facing / 0.6, 0.0, 1.0);
    strength = strength * strength * 0.5;
    FRAGCOLOR = vec4(pow(glow.rgb, vec3(1.0 / 2.2)) * strength, 1.0);
}
