// The halo sphere around the globe: its normal and place in the world.
VARYING vec3 vNormal;
VARYING vec3 vWorld;

void MAIN()
{
    vNormal = normalize((MODEL_MATRIX * vec4(NORMAL, 0.0)).xyz);
    vWorld = (MODEL_MATRIX * vec4(VERTEX, 1.0)).xyz;
    POSITION = MODELVIEWPROJECTION_MATRIX * vec4(VERTEX, 1.0);
}
