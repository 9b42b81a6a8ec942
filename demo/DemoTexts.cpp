/*
 * Holds the wording of the demo's message boxes as finished strings, most of them put together
 * from single lines by Lines. ClosingText is built during static initialisation, while the other
 * three stay empty until AssignDemoTexts fills them, so main calls it before showing the first
 * box. The contact lines and the signature are constants used in both PromptText and ClosingText,
 * so one edit changes both.
 */
#include "DemoTexts.h"

#include <initializer_list>

std::string PromptText;
std::string FarewellText;
std::string HelpText;

namespace {

// The reverse of the usual CR LF: a search for CR LF matches only where two breaks meet, as around
// an empty line.
const char* const kBreak = "\n\r";

const char* const kContactPhone = "  --- телефон: +7 (555) 010-47-47";
const char* const kContactMail1 = "  --- e-mail: zakaz@example.com";
const char* const kContactMail2 = "  --- e-mail: avtory@example.net";
const char* const kSignature = "Vornek[software] 2026";

// The lines joined by LF CR, with one more after the last when finalBreak is set.
std::string Lines(std::initializer_list<std::string> lines, bool finalBreak)
{
    std::string text;
    // A flag rather than a test for empty text, so that a leading empty line still gets its break.
    // {"a", "", "b"} without finalBreak gives a, two breaks, b; an empty list gives nothing, or
    // one break with finalBreak.
    bool first = true;
    for (const std::string& line : lines) {
        if (!first)
            text += kBreak;
        text += line;
        first = false;
    }
    if (finalBreak)
        text += kBreak;
    return text;
}

// blanks must not be negative: cast to size_t, -1 would become the largest size and the string
// constructor would throw.
std::string Indent(int blanks, const std::string& line) { return std::string(static_cast<size_t>(blanks), ' ') + line; }

} // namespace

const std::string ClosingText = Lines(
    {
        "Не забудте заисать как с нами связатся",
        kContactPhone,
        kContactMail1,
        kContactMail2,
        "",
        "",
        "Спасибо за то что посмотрели нашу демо программу",
        "",
        "Нажмите Enter для выхода",
        "Have a nice day!!!!!",
        "",
        "",
        Indent(23, kSignature),
    },
    true);

void AssignDemoTexts()
{
    // The parentheses matter: braces would pick the character-list constructor and give two
    // characters instead of 31. The heading row comes to 31 + 10 + 31 = 72 characters.
    const std::string hashes(31, '#');
    PromptText = Lines(
        {
            "Вы студент технического колледжа и учитесь программировать?",
            "Вам нужно написать курсовую, лабораторную, практическую работу или отчёт по практике?",
            "Вам не хватает на это времени или знаний?",
            "Но у вас есть деньги?",
            "Значит, вы нашли нас, а мы нашли вас!",
            "",
            "",
            "Мы пишем лабораторные, курсовые, отчёты по практике и любые другие работы по программированию:",
            "  --- практически любые сроки;",
            "  --- программы практически любой сложности;",
            "  --- низкие цены: лабораторная от 300 руб., отчёт по практике от 700 руб., курсовая от 1500 руб.;",
            "  --- полное оформление по стандартам колледжа.",
            "",
            "",
            "",
            "Также пишем рефераты и доклады на любую тему - от 200 руб.",
            "",
            "",
            "",
            "Если вы один из лучших программистов своей группы,",
            "вступайте в наше сообщество авторов:",
            "зарабатывайте деньги и набирайтесь опыта вместе с нами!",
            "",
            "",
            "",
            hashes + " ВНИМАНИЕ " + hashes,
            "Кто сомневается в наших знаниях программирования, пусть нажмёт \"Да\"",
            "и посмотрит демо программу, которую мы написали за полчаса.",
            "",
            "",
            "",
            Indent(28, "Как с нами связаться:"),
            kContactPhone,
            kContactMail1,
            kContactMail2,
            "",
            "",
            Indent(61, kSignature),
            "",
            "",
            "",
            "ЕСЛИ ВЫ ХОТИТЕ УДОСТОВЕРИСТЯ В НАШИХ ЗНАНИЯХ В ОБЛАСТИ ПРОГРАММИРОВАНИЯ НАЖМИТЕ \"Да\"",
        },
        false);
    FarewellText = "Вы многое потеряли не посмотрев нашу демо программу";
    // The controls listed here are polled by TForm1::HandleKeys and FormKeyDown, so a key changed
    // there must be changed in this text too.
    HelpText = Lines(
        {
            "Спасибо вам за то что согласились посмотреть нашу демо программу",
            "Она показывает работу с 3D графикой на OpenGL",
            "для продолжения работы программы вам нужно:",
            "Processor 1000 Mhz и более",
            "RAM 128 Mb и более",
            "Video 64 Mb  и более с аппаратной поддержкой шейдеров версии 1.0 и страше",
            "",
            "",
            "",
            "Управление:",
            "Мышь : Lookup",
            "W : Вперёд",
            "S : Назад",
            "A : Left Strafe",
            "D : Right Strafe",
            "R : Random Дерево",
            "Left Mouse button + Lookup : Крутить скелет",
            "] : повернуть модель скелета влево",
            "[ : повернуть модель скелета вправо",
            "F1 : вкл./выкл. технологию cell shading для модели скелета",
            "",
            "F2 : вкл./выкл. технологию blur",
            "",
            "Спасибо вам огромное ещё раз за то что согласились посмотреть нашу демо программу",
            "Have Fun!!!",
        },
        true);
}
