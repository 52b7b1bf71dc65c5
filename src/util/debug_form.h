#pragma once
#include <string>
#include <string_view>

namespace vovodive {

// A text quoted as in a debug listing: a backslash before each double quote and backslash, NUL,
// tab, carriage return and line feed as \0, \t, \r and \n, every other character that does not
// show itself as \u{hex}; everything else (accented letters included) as it is.
std::string debug_quoted(std::string_view text);

// The same escapes without the quotes around them, for a text that ends a log line: nothing in
// it can break, cut or turn the line.
std::string debug_escaped(std::string_view text);

}  // namespace vovodive
