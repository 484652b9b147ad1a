// A tiny program for the version record tests; the build embeds a record into
// one copy and leaves the other without.
int main()
{
    return 0;
}
