// The tint as it is (sRGB), its alpha the piece's opacity.
void MAIN()
{
    FRAGCOLOR = vec4(tint.rgb * tint.a, tint.a);
}
