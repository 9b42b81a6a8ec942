// The texts of the start-up and closing boxes. Lines are separated by LF CR.
#pragma once

#include <string>

// Assigned by AssignDemoTexts at the very start of the program.
extern std::string PromptText;
extern std::string FarewellText;
extern std::string HelpText;

// The note shown when the demo form closes.
extern const std::string ClosingText;

void AssignDemoTexts();
