/*
 * Splits a command line into words at plain spaces outside double quotes, dropping the quotes; for
 * example `a "b c" ""` gives a, b c and an empty word.
 */
#include "tests/support/RunProgram.h"

namespace testsupport
{
std::vector<std::string> splitWords(const std::string& commandLine)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, inWord = false;
    for (char c : commandLine)
    {
        if (c == '"')
        {
            // A quote marks a word as started even with no characters, which is how "" becomes an
            // empty word.
            quoted = !quoted;
            inWord = true;
        }
        else if (c == ' ' && !quoted)
        {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        }
        else
        {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}
} // namespace testsupport
