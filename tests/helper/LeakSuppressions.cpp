// Leaks inside the system libraries a web view brings (fonts, D-Bus, GLib,
// GTK, WebKit, the script engine, Mesa) are theirs, not ours: LeakSanitizer
// reads this list at exit. Leaks allocated by our own code still show.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libwebkit2gtk-4.0.so\n"
           "leak:libjavascriptcoregtk-4.0.so\n"
           "leak:libEGL\n"
           "leak:libGLX\n"
           "leak:libgallium\n"
           "leak:libpango\n"
           "leak:libharfbuzz\n"
           "leak:libcairo\n"
           "leak:libatk\n"
           "leak:libatspi\n";
}
