# bash completion for quillon-cli                          -*- shell-script -*-
#
# Completes the commands, each command's options, package files for the
# commands that read a package (*.dpl, *.bpl; dpk and info also *.dcp; unit
# *.dcu and *.dcp, units *.dcp), folders for
# `deps --path`, `class --path` and `find`, and for `classes` and `class` the units and classes of the
# package named on the line (asked of quillon-cli itself), and for `ide` its
# actions, the IDEs of the Wine prefix and their registered packages' file
# names (also asked of quillon-cli).

_quillon_cli()
{
    local cur prev words cword
    _init_completion || return

    local commands="class classes deps diff dpk exports find form ide info resources settings strings unit units"
    if ((cword == 1)); then
        mapfile -t COMPREPLY < <(compgen -W "$commands --help --version" -- "$cur")
        return
    fi

    local command=${words[1]}
    # The option values first.
    case $command,$prev in
        deps,--path | class,--path)
            _filedir -d
            return
            ;;
        dpk,-o)
            _filedir dpk
            return
            ;;
        dpk,--name)
            return
            ;;
        form,-o)
            _filedir dfm
            return
            ;;
        find,--unit | find,--class | find,--symbol | unit,--declaration)
            return
            ;;
    esac

    local options
    case $command in
        info | settings | ide) options="--json" ;;
        exports) options="--json --demangle" ;;
        classes) options="--json" ;;
        class) options="--json --path" ;;
        deps) options="--json --dot --path" ;;
        diff) options="--json" ;;
        dpk) options="-o --name" ;;
        find) options="--json --system --unit --class --symbol --duplicate-units" ;;
        unit) options="--json --declaration" ;;
        resources | strings | units) options="--json" ;;
        form) options="-o" ;;
        *) return ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options --help" -- "$cur")
        return
    fi

    # The arguments before this word that are not options (nor option
    # values): FILE, UNIT, FOLDER and so on, in order.
    local -a given=()
    local i system=""
    for ((i = 2; i < cword; i++)); do
        case ${words[i]} in
            --path | -o | --name | --unit | --class | --symbol) ((i++)) ;;
            --system) system=1 ;;
            -?*) ;;
            *) given+=("${words[i]}") ;;
        esac
    done

    case $command in
        exports | deps | resources | strings | form)
            ((${#given[@]} == 0)) && _filedir 'dpl|bpl'
            ;;
        info | dpk)
            ((${#given[@]} == 0)) && _filedir 'dpl|bpl|dcp'
            ;;
        unit)
            # FILE.dcu, or FILE.dcp and one of its units.
            if ((${#given[@]} == 0)); then
                _filedir 'dcu|dcp'
            elif ((${#given[@]} == 1)) && [[ ${given[0],,} == *.dcp ]]; then
                local file=${given[0]}
                __expand_tilde_by_ref file
                [[ -f $file ]] || return
                local names
                names=$("$1" units "$file" 2>/dev/null | cut -f1)
                local IFS=$'\n'
                mapfile -t COMPREPLY < <(compgen -W "$names" -- "$cur")
            fi
            ;;
        units)
            ((${#given[@]} == 0)) && _filedir dcp
            ;;
        diff)
            # OLD, then NEW.
            ((${#given[@]} < 2)) && _filedir 'dpl|bpl'
            ;;
        classes | class)
            if ((${#given[@]} == 0)); then
                _filedir 'dpl|bpl'
            elif ((${#given[@]} <= 2)); then
                # Units of the package, then classes of the unit.
                local file=${given[0]}
                __expand_tilde_by_ref file
                [[ -f $file ]] || return
                local names
                names=$("$1" classes "$file" "${given[@]:1}" 2>/dev/null) || return
                local IFS=$'\n'
                mapfile -t COMPREPLY < <(compgen -W "$names" -- "$cur")
            fi
            ;;
        ide)
            # ACTION, then IDE, then (for the switches) PACKAGE.
            local -a found=()
            local IFS=$'\n'
            if ((${#given[@]} == 0)); then
                mapfile -t COMPREPLY < <(compgen -W "packages check disable enable remove" -- "$cur")
            elif ((${#given[@]} == 1)); then
                mapfile -t found < <("$1" ide 2>/dev/null | tail -n +2 | grep -v '^ ' | cut -f1)
                mapfile -t COMPREPLY < <(compgen -W "$(printf '%q\n' "${found[@]}")" -- "$cur")
            elif ((${#given[@]} == 2)) && [[ ${given[0]} == @(disable|enable|remove) ]]; then
                local ide=${given[1]//\\\\/\\}
                mapfile -t found < <("$1" ide packages "$ide" 2>/dev/null | tail -n +3 | cut -f2 | sed 's/.*[\\\/]//')
                mapfile -t COMPREPLY < <(compgen -W "$(printf '%q\n' "${found[@]}")" -- "$cur")
            fi
            ;;
        find)
            # FOLDER, then MASK (not completed); with --system only MASK.
            # (--duplicate-units takes the same, MASK optional.)
            ((${#given[@]} == 0)) && [[ -z $system ]] && _filedir -d
            ;;
    esac
} &&
    complete -F _quillon_cli quillon-cli

# ex: filetype=sh
