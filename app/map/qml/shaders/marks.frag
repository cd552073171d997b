// The colour as it is (sRGB), scaled by its alpha for the added pillars.
VARYING vec4 vColour;

void MAIN()
{
    FRAGCOLOR = vec4(vColour.rgb * vColour.a, vColour.a);
}
