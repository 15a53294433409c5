#!/ usr / bin / env python3
"""Writes, for each WebView2 interface named, a class that implements every one of its methods
(those of the interfaces it extends included, IUnknown's excepted) by recording the call as not
implemented and answering E_NOTIMPL, with the signatures exactly as the SDK header declares them.
The stand-in runtime derives from these and overrides what the adapter uses.

Usage: not_implemented.py WebView2.h OUTPUT.hpp INTERFACE...
"""

import re
import sys

DECLARATION = re.compile(r'MIDL_INTERFACE\("[^"]*"\)\s*(\w+)\s*:\s*public\s+(\w+)\s*\{\s*public:(.*?)\};',
                         re.S)
METHOD = re.compile(r'virtual\s+(?:/\*[^*]*\*/\s*)?(\w+)\s+STDMETHODCALLTYPE\s+(\w+)\s*\((.*?)\)\s*=\s*0;',
                    re.S)


def main():
    header, output, *wanted = sys.argv[1:]
    with open(header, encoding='utf-8', errors='replace') as file:
        text = file.read()
    interfaces = {}
    for match in DECLARATION.finditer(text):
        methods = [(m.group(1), m.group(2), ' '.join(m.group(3).split()))
                   for m in METHOD.finditer(match.group(3))]
        interfaces[match.group(1)] = (match.group(2), methods)
    lines = ['// Written by tests/windows/stand_in/not_implemented.py from the SDK header.',
             '#pragma once', '', '#include <windows.h>', '// windows.h first',
             '#include <WebView2.h>', '', 'namespace qelto::stand_in {', '',
             '// Records a call of a method that the stand-in does not implement.',
             'void record_not_implemented(const char* method);', '']
    for name in wanted:
        if name not in interfaces:
            sys.exit(f'not_implemented.py: no interface {name} in {header}')
        chain = []
        current = name
        while current in interfaces:
            chain.append(current)
            current = interfaces[current][0]
        if current != 'IUnknown':
            sys.exit(f'not_implemented.py: {name} does not lead back to IUnknown')
        lines.append(f'class {name}_not_implemented : public {name} {{')
        lines.append(' public:')
        for interface in reversed(chain):
            for result, method, parameters in interfaces[interface][1]:
                if result != 'HRESULT':
                    sys.exit(f'not_implemented.py: {interface}::{method} returns {result}')
                lines.append(f'  HRESULT STDMETHODCALLTYPE {method}({parameters}) override {{')
                lines.append(f'    record_not_implemented("{interface}::{method}");')
                lines.append('    return E_NOTIMPL;')
                lines.append('  }')
        lines.append('};')
        lines.append('')
    lines.append('}  // namespace qelto::stand_in')
    with open(output, 'w') as file:
        file.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
