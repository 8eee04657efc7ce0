/*
 * Turns a program's arguments into given options and operands by looking each up in a table, and
 * writes the synopsis, the help listing and the error text. Parse walks the arguments once and
 * gives up at the first bad one; Has and Value then search what it collected. Both sides match by
 * the same rule, so an option given by its alias is found by its name. The parsed options point
 * into the caller's table, which must therefore outlive them.
 */
#include "cmdline/options.h"

#include <algorithm>

#include "output/output.h"

namespace cmdline {

namespace {

// An empty alias stands for none and must not match, or an empty name would find every option
// without one.
bool Names(const Option& option, std::string_view name) {
    return name == option.name || (!option.alias.empty() && name == option.alias);
}

const Option* Find(std::span<const Option> options, std::string_view name) {
    for (const Option& option : options)
        if (Names(option, name)) return &option;
    return nullptr;
}

// Text from the command line as a message shows it: quoted, and printable.
// Built by appending: g++ 12 warns falsely (-Wrestrict) of "x" + a string
// at -O3.
std::string Quoted(std::string_view text) {
    return std::string("\"").append(output::PrintableName(text)).append("\"");
}

}  // namespace

bool Arguments::Has(std::string_view name) const {
    return std::any_of(options.begin(), options.end(), [&](const Given& g) { return Names(*g.option, name); });
}

std::optional<std::string> Arguments::Value(std::string_view name) const {
    // Searched from the end, so the last one given wins: after "-o a -o b" the value is "b". A
    // flag that was given yields an empty string, not nothing.
    for (auto g = options.rbegin(); g != options.rend(); ++g)
        if (Names(*g->option, name)) return g->value;
    return std::nullopt;
}

std::optional<Arguments> Parse(const Grammar& grammar, const std::vector<std::string>& args, std::string& error) {
    Arguments parsed;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool operand = optionsEnd || arg.empty() || arg[0] != '-' || arg == "-";
        // Without operands "--" has no special meaning and is looked up like an option. With them,
        // the first one ends the options and a second one is itself an operand.
        if (operand || (grammar.operands && arg == "--")) {
            if (!grammar.operands) {
                error = "unknown argument " + Quoted(arg);
                return std::nullopt;
            }
            if (operand) parsed.operands.push_back(arg);
            else optionsEnd = true;
            continue;
        }
        // Only a long option takes its value after "=".
        const std::size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        // The first "=" splits: "--play=a=b" is "--play" with the value "a=b". A short "-o=x" is
        // looked up whole.
        const std::string name = arg.substr(0, equals);
        const Option* option = Find(grammar.options, name);
        if (!option) {
            error = "unknown option " + Quoted(name);
            return std::nullopt;
        }
        Given given{option, {}};
        if (option->value.empty()) {
            if (equals != std::string::npos) {
                error = name + " takes no value";
                return std::nullopt;
            }
        } else if (equals != std::string::npos) {
            given.value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is the value whatever it looks like, even "--"; moving i on keeps
            // it from being read again as an option.
            given.value = args[++i];
        } else {
            error = name + " needs a value";
            return std::nullopt;
        }
        parsed.options.push_back(std::move(given));
        if (option->stops) break;
    }
    return parsed;
}

std::string Synopsis(std::span<const Option> options) {
    std::string text;
    for (const Option& option : options) {
        if (option.unlisted) continue;
        text.append(" [").append(option.name);
        if (!option.value.empty()) text.append(" ").append(option.value);
        text += "]";
    }
    return text;
}

std::string Listing(std::span<const Option> options, std::size_t column) {
    const std::string indent(column, ' ');
    std::string text;
    for (const Option& option : options) {
        if (option.unlisted) continue;
        std::string line = "  ";
        if (!option.listed.empty()) line += option.listed;
        else line.append(option.name).append(option.value.empty() ? "" : " ").append(option.value);
        if (option.help.empty()) {
            text += line + "\n";
            continue;
        }
        // At least two blanks between the name and its help.
        if (line.size() + 2 > column) line += "\n" + indent;
        else line.resize(column, ' ');
        std::string_view help = option.help;
        // Each pass writes one line of help. Only the first shares its line with the name; the
        // later ones start from the bare indent.
        for (;;) {
            const std::size_t end = help.find('\n');
            line += help.substr(0, end);
            text += line + "\n";
            if (end == std::string_view::npos) break;
            help.remove_prefix(end + 1);
            line = indent;
        }
    }
    return text;
}

std::string ErrorLines(std::string_view program, std::string_view message, std::string_view usage) {
    const std::string name(program);
    std::string text = name + ": " + std::string(message);
    // Only this form ends its own line; a usage text is added as it is and must bring its line
    // end.
    if (usage.empty()) return text + " (see " + name + " --help)\n";
    return text + "\n" + std::string(usage);
}

}  // namespace cmdline
