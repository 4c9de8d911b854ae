# fish completion for tuxia-get: the options, the category names, folders for --out and files
# for --archive and --config. The keyword is free text: no file names for it.
complete -c tuxia-get -f
complete -c tuxia-get -l category -x -a 'element background wordart 元素 背景 艺术字' -d 'Kind of material'
complete -c tuxia-get -l pages -x -d 'Listing pages, like 1-3, 2, 1,4-5 or 2-'
# The folders of the token, without the "--out=" that fish puts back itself.
complete -c tuxia-get -l out -x -d 'Folder for the pictures' \
    -a '(__fish_complete_directories (commandline -ct | string replace -r -- "^--out=" ""))'
complete -c tuxia-get -l jobs -x -d 'Materials fetched at once, 1 to 16'
complete -c tuxia-get -l list -d 'Print the rows of the listing; download nothing'
complete -c tuxia-get -l json -d 'One JSON object per line for every material'
complete -c tuxia-get -l retries -x -d 'Tries again after a transport error, 429 or 5xx'
complete -c tuxia-get -l max-wait -x -d 'The longest pause in seconds, a Retry-After among them'
complete -c tuxia-get -l rate -x -d 'At most this many requests a second in all'
complete -c tuxia-get -l limit-rate -x -d 'At most this many bytes a second in all, like 200k'
complete -c tuxia-get -l max-memory -x -d 'Memory for pictures in flight, like 512M or 2G'
complete -c tuxia-get -l archive -r -F -d 'File of materials done, skipped and added to'
complete -c tuxia-get -l stop-after-seen -x -d 'End after this many archived materials in a row'
complete -c tuxia-get -l site -x -d 'The root of the site, like http://127.0.0.1:8710'
complete -c tuxia-get -s q -l quiet -d 'No progress line and no summary'
complete -c tuxia-get -l no-list -d 'Undo --list of the configuration file'
complete -c tuxia-get -l no-json -d 'Undo --json of the configuration file'
complete -c tuxia-get -l no-quiet -d 'Undo --quiet of the configuration file'
complete -c tuxia-get -l config -r -F -d 'Read this configuration file instead'
complete -c tuxia-get -l no-config -d 'Read no configuration file'
complete -c tuxia-get -s h -l help -d 'Print the usage'
complete -c tuxia-get -l version -d 'Print the version'
