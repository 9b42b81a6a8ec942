# Doxygen input filter for the headers: their line comments are their documentation. The
# module comment above #pragma once documents the file (the pragma, of no use to Doxygen,
# gives its line to the @file command); every other comment that starts a line documents
# what follows it.
1,/^#pragma once/{
  s#^//#///#
  s#^\#pragma once#/// @file#
  b
}
s#^([[:space:]]*)//([^/]|$)#\1///\2#
