// The entry of the layer link checks. Linking is the check: the program is
// every object of one layer with only the layers under it, so it exists only
// when nothing in the layer needs a symbol from above. Run, it does nothing.
int main()
{
    return 0;
}
