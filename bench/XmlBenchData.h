#pragma once
// A property file of a few MB shared by the XML benchmarks: templates with
// attributes, nested groups, entities and leaf texts.
#include <string>

inline std::string MakeBenchXml(int groups = 4000)
{
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings version=\"3\">\n";
    for (int g = 0; g < groups; ++g) {
        const std::string n = std::to_string(g);
        s += "  <template id=\"tpl_" + n + "\" image=\"gui/buttons/button_" + n +
             "\" x=\"" + std::to_string(g % 800) + "\" y=\"" + std::to_string(g % 600) +
             "\" width=\"120\" height=\"32\" font=\"main\" color=\"-1\" text=\"Press &amp; hold &lt;" + n + "&gt;\">\n";
        s += "    <state name=\"normal\" frame=\"0\" sound=\"click\"/>\n";
        s += "    <state name=\"over\" frame=\"1\" sound=\"over\"/>\n";
        s += "    <!-- pressed and disabled share the strip -->\n";
        s += "    <label align=\"center\">Caf\xC3\xA9 " + n + "</label>\n";
        s += "  </template>\n";
    }
    s += "</settings>\n";
    return s;
}
