// Leaks that LeakSanitizer lets through in the sanitized builds, each with
// the reason (linked into velmo-host only there).
//
// libsndfile 1.2.0 keeps the LAME encoder it made when it then refuses a
// rate for MP3 output, as velmo-host's trial of a format in memory does.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:lame_init\n";
}
