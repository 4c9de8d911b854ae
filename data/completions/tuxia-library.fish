# fish completion for tuxia-library: the commands, each command's options, folders for import and
# files for forget. The texts of find are free: no file names for them.
set -l commands find verify import forget stats
complete -c tuxia-library -f
complete -c tuxia-library -n "not __fish_seen_subcommand_from $commands" -a find -d 'Pictures whose title, keyword or file name hold every text'
complete -c tuxia-library -n "not __fish_seen_subcommand_from $commands" -a verify -d 'Check that every recorded file holds its bytes'
complete -c tuxia-library -n "not __fish_seen_subcommand_from $commands" -a import -d 'Record the pictures under folders'
complete -c tuxia-library -n "not __fish_seen_subcommand_from $commands" -a forget -d 'Remove records'
complete -c tuxia-library -n "not __fish_seen_subcommand_from $commands" -a stats -d 'Counts and bytes by category and by keyword'
complete -c tuxia-library -n '__fish_seen_subcommand_from find' -l json -d 'JSON lines instead'
complete -c tuxia-library -n '__fish_seen_subcommand_from verify' -l fix -d 'Mark the missing and changed files so'
complete -c tuxia-library -n '__fish_seen_subcommand_from forget' -l missing -d 'The records of files that are gone'
complete -c tuxia-library -n '__fish_seen_subcommand_from import' -a '(__fish_complete_directories)'
complete -c tuxia-library -n '__fish_seen_subcommand_from forget' -F
complete -c tuxia-library -s h -l help -d 'Print the usage'
complete -c tuxia-library -n "not __fish_seen_subcommand_from $commands" -l version -d 'Print the version'
