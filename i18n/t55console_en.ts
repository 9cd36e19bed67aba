<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>BlockTexts</name>
    <message>
        <source>设定读卡的块号及密码</source>
        <translation>Blocks and password to read</translation>
    </message>
    <message>
        <source>密码：</source>
        <translation>PW:</translation>
    </message>
    <message>
        <source>密码用十六进制数表示。</source>
        <translation>The password in hexadecimal.</translation>
    </message>
    <message>
        <source>第0页</source>
        <translation>Page 0</translation>
    </message>
    <message>
        <source>第%1块</source>
        <translation>Blk %1</translation>
    </message>
    <message>
        <source>第1页</source>
        <translation>Page 1</translation>
    </message>
    <message>
        <source>注：T5557卡的第1页只有2块，T5567、T5577卡的第1页有4块。</source>
        <translation>Note: page 1 of a T5557 card has 2 blocks, of a T5567 or T5577 card 4.</translation>
    </message>
    <message>
        <source>设定</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>BoxTexts</name>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>内存不足</source>
        <translation>Out of memory</translation>
    </message>
    <message>
        <source>未知错误</source>
        <translation>Unknown error</translation>
    </message>
</context>
<context>
    <name>BuilderTexts</name>
    <message>
        <source>T5577出厂配置</source>
        <translation>T5577 factory</translation>
    </message>
    <message>
        <source>此模式下没有这个数据速率</source>
        <translation>This mode has no such data rate</translation>
    </message>
    <message>
        <source>保留调制不能写入</source>
        <translation>A reserved modulation cannot be written</translation>
    </message>
    <message>
        <source>PSK载波无效</source>
        <translation>Invalid PSK carrier</translation>
    </message>
    <message>
        <source>扩展模式的主密钥只能为6或9</source>
        <translation>Extended mode needs master key 6 or 9</translation>
    </message>
    <message>
        <source>最大块只能为0到7</source>
        <translation>The max. block is 0 to 7</translation>
    </message>
    <message>
        <source>这些设置不能组成配置块</source>
        <translation>These settings make no configuration block</translation>
    </message>
    <message>
        <source>配置块向导</source>
        <translation>Configuration block builder</translation>
    </message>
    <message>
        <source>（自定义）</source>
        <translation>(custom)</translation>
    </message>
    <message>
        <source>扩展模式</source>
        <translation>Extended mode</translation>
    </message>
    <message>
        <source>密码（PWD）</source>
        <translation>Password (PWD)</translation>
    </message>
    <message>
        <source>终止符（ST）</source>
        <translation>Terminator (ST)</translation>
    </message>
    <message>
        <source>应答请求（AOR）</source>
        <translation>Answer on request (AOR)</translation>
    </message>
    <message>
        <source>一次写入（OTP）</source>
        <translation>One-time (OTP)</translation>
    </message>
    <message>
        <source>上电延时</source>
        <translation>Power-on delay</translation>
    </message>
    <message>
        <source>快速写</source>
        <translation>Fast write</translation>
    </message>
    <message>
        <source>数据反相</source>
        <translation>Inverse data</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>预设：</source>
        <translation>Preset:</translation>
    </message>
    <message>
        <source>主密钥：</source>
        <translation>Master key:</translation>
    </message>
    <message>
        <source>扩展模式：</source>
        <translation>Extended mode:</translation>
    </message>
    <message>
        <source>数据速率：</source>
        <translation>Data rate:</translation>
    </message>
    <message>
        <source>调制方式：</source>
        <translation>Modulation:</translation>
    </message>
    <message>
        <source>PSK载波：</source>
        <translation>PSK carrier:</translation>
    </message>
    <message>
        <source>最大块：</source>
        <translation>Max. block:</translation>
    </message>
    <message>
        <source>选项：</source>
        <translation>Options:</translation>
    </message>
    <message>
        <source>配置值：</source>
        <translation>Value:</translation>
    </message>
    <message>
        <source>含义：</source>
        <translation>Meaning:</translation>
    </message>
</context>
<context>
    <name>CardTexts</name>
    <message>
        <source>读取任意区数据操作</source>
        <translation>Card operations</translation>
    </message>
    <message>
        <source>正在选择卡号及密码......</source>
        <translation>Choosing the blocks and password......</translation>
    </message>
    <message>
        <source>正在发送......</source>
        <translation>Sending......</translation>
    </message>
    <message>
        <source>块%1</source>
        <translation>block %1</translation>
    </message>
    <message>
        <source>配置块</source>
        <translation>configuration block</translation>
    </message>
    <message>
        <source>克隆EM4100：完成，块1 %1、块2 %2、配置块 %3 已写入</source>
        <translation>EM4100 clone: done, block 1 %1, block 2 %2 and configuration %3 written</translation>
    </message>
    <message>
        <source>克隆EM4100：已因另一卡操作而停止</source>
        <translation>EM4100 clone: stopped for another card command</translation>
    </message>
</context>
<context>
    <name>CloneRunTexts</name>
    <message>
        <source>克隆EM4100：正在写%1……</source>
        <translation>EM4100 clone: writing %1...</translation>
    </message>
    <message>
        <source>克隆EM4100：%1未能发出，克隆已停止</source>
        <translation>EM4100 clone: %1 could not be sent; clone stopped</translation>
    </message>
    <message>
        <source>克隆EM4100：%1未写入，克隆已停止</source>
        <translation>EM4100 clone: %1 not written; clone stopped</translation>
    </message>
    <message>
        <source>克隆EM4100：%1已写入</source>
        <translation>EM4100 clone: %1 written</translation>
    </message>
    <message>
        <source>克隆EM4100：%1没有应答，克隆已停止</source>
        <translation>EM4100 clone: no answer to %1; clone stopped</translation>
    </message>
</context>
<context>
    <name>CloneTexts</name>
    <message>
        <source>克隆EM4100卡号</source>
        <translation>Clone an EM4100 number</translation>
    </message>
    <message>
        <source>十进制（10位，如报告中的物理卡号）</source>
        <translation>Decimal (10 digits, as the report shows the card no.)</translation>
    </message>
    <message>
        <source>十六进制（8位，或含版本字节的10位）</source>
        <translation>Hexadecimal (8 digits, or 10 with the version byte)</translation>
    </message>
    <message>
        <source>写入卡</source>
        <translation>Write card</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>卡号：</source>
        <translation>Card no.:</translation>
    </message>
    <message>
        <source>卡号形式：</source>
        <translation>Written as:</translation>
    </message>
    <message>
        <source>版本字节（可空）：</source>
        <translation>Version byte (optional):</translation>
    </message>
    <message>
        <source>块1：</source>
        <translation>Block 1:</translation>
    </message>
    <message>
        <source>块2：</source>
        <translation>Block 2:</translation>
    </message>
    <message>
        <source>配置块（块0）：</source>
        <translation>Configuration (block 0):</translation>
    </message>
    <message>
        <source>依次写入块1、块2和配置块；勾选“带密码操作”时带卡密码写入。</source>
        <translation>Blocks 1, 2 and the configuration block are written in turn, with the card password when &quot;with password&quot; is ticked.</translation>
    </message>
    <message>
        <source>卡号应为10位十进制数（不超过4294967295）</source>
        <translation>The card no. must be 10 decimal digits (at most 4294967295)</translation>
    </message>
    <message>
        <source>卡号应为8位或10位十六进制数</source>
        <translation>The card no. must be 8 or 10 hexadecimal digits</translation>
    </message>
    <message>
        <source>版本字节应为2位十六进制数</source>
        <translation>The version byte must be 2 hexadecimal digits</translation>
    </message>
    <message>
        <source>卡号已含版本字节%1，与所填的不同</source>
        <translation>The card no. carries version byte %1, which differs from the one given</translation>
    </message>
</context>
<context>
    <name>ConfigTexts</name>
    <message>
        <source>直接调制</source>
        <translation>direct</translation>
    </message>
    <message>
        <source>曼彻斯特</source>
        <translation>Manchester</translation>
    </message>
    <message>
        <source>双相</source>
        <translation>bi-phase</translation>
    </message>
    <message>
        <source>双相57</source>
        <translation>bi-phase 57</translation>
    </message>
    <message>
        <source>保留调制</source>
        <translation>reserved modulation</translation>
    </message>
    <message>
        <source>扩展模式</source>
        <translation>extended</translation>
    </message>
    <message>
        <source>主密钥%1</source>
        <translation>master key %1</translation>
    </message>
    <message>
        <source>（载波未定义）</source>
        <translation> (carrier undefined)</translation>
    </message>
    <message>
        <source>（载波RF/%1）</source>
        <translation> (carrier RF/%1)</translation>
    </message>
    <message>
        <source>最大块0</source>
        <translation>max. block 0</translation>
    </message>
    <message>
        <source>块0–%1</source>
        <translation>blocks 0–%1</translation>
    </message>
    <message>
        <source>带密码</source>
        <translation>password</translation>
    </message>
    <message>
        <source>无密码</source>
        <translation>no password</translation>
    </message>
    <message>
        <source>终止符</source>
        <translation>terminator</translation>
    </message>
    <message>
        <source>应答请求</source>
        <translation>AOR</translation>
    </message>
    <message>
        <source>一次写入</source>
        <translation>OTP</translation>
    </message>
    <message>
        <source>上电延时</source>
        <translation>POR delay</translation>
    </message>
    <message>
        <source>快速写</source>
        <translation>fast write</translation>
    </message>
    <message>
        <source>数据反相</source>
        <translation>inverse data</translation>
    </message>
    <message>
        <source>配置值不是十六进制数</source>
        <translation>not a hexadecimal value</translation>
    </message>
    <message>
        <source>配置值不足8位</source>
        <translation>fewer than 8 digits</translation>
    </message>
    <message>
        <source>写配置块</source>
        <translation>Write configuration block</translation>
    </message>
    <message>
        <source>新配置块启用卡的密码功能：此后对这张卡的每次读、写和配置都需要密码。已勾选“初始密码”，这次写入会同时把卡密码设为初始密码栏中的值。</source>
        <translation>The new block turns the card&apos;s password mode on: every later read, write and configuration of this card needs the password. &quot;Initial password&quot; is ticked, so this write also sets the card password to the initial password field&apos;s value.</translation>
    </message>
    <message>
        <source>警告：卡可能从此无法使用</source>
        <translation>Warning: the card may become unusable</translation>
    </message>
    <message>
        <source>新配置块启用卡的密码功能，但没有勾选“初始密码”：这次写入不设定卡密码，第0页7块中原有的内容就成了密码，可能没有人知道它。此后对这张卡的每次读、写和配置都需要这个密码，不知道它，这张卡就再也不能读写。</source>
        <translation>The new block turns the card&apos;s password mode on, but &quot;initial password&quot; is not ticked: this write sets no card password, so whatever page 0 block 7 holds becomes the password, and nobody may know it. Every later read, write and configuration of this card needs that password; without it the card can never be read or written again.</translation>
    </message>
    <message>
        <source>新配置块的最大块为0：卡不再发出任何数据块，读卡器可能再也读不到这张卡，卡也可能拒绝此后的每次写入。</source>
        <translation>The new block&apos;s max. block is 0: the card sends no data block, a reader may never read it again, and the card may refuse every later write.</translation>
    </message>
    <message>
        <source>新配置块的调制方式是卡未定义的保留值：读卡器可能再也读不到这张卡，卡也可能拒绝此后的每次写入。</source>
        <translation>The new block&apos;s modulation is a reserved value the card does not define: a reader may never read the card again, and the card may refuse every later write.</translation>
    </message>
    <message>
        <source>新配置块的主密钥为%1，不是0、6或9：卡可能拒绝此后的每次写入。</source>
        <translation>The new block&apos;s master key is %1, not 0, 6 or 9: the card may refuse every later write.</translation>
    </message>
    <message>
        <source>仍要写入配置块吗？</source>
        <translation>Write the configuration block all the same?</translation>
    </message>
</context>
<context>
    <name>ListEntries</name>
    <message>
        <source>短滴一声</source>
        <translation>1 short</translation>
    </message>
    <message>
        <source>短滴两声</source>
        <translation>2 short</translation>
    </message>
    <message>
        <source>短滴三声</source>
        <translation>3 short</translation>
    </message>
    <message>
        <source>长鸣一声</source>
        <translation>1 long</translation>
    </message>
    <message>
        <source>长鸣两声</source>
        <translation>2 long</translation>
    </message>
    <message>
        <source>长鸣三声</source>
        <translation>3 long</translation>
    </message>
    <message>
        <source>一长一短</source>
        <translation>1L+1S</translation>
    </message>
    <message>
        <source>一长两短</source>
        <translation>1L+2S</translation>
    </message>
    <message>
        <source>一长三短</source>
        <translation>1L+3S</translation>
    </message>
    <message>
        <source>两长一短</source>
        <translation>2L+1S</translation>
    </message>
    <message>
        <source>两长两短</source>
        <translation>2L+2S</translation>
    </message>
    <message>
        <source>两长三短</source>
        <translation>2L+3S</translation>
    </message>
    <message>
        <source>全部继电器</source>
        <translation>All relays</translation>
    </message>
    <message>
        <source>1号继电器</source>
        <translation>Relay 1</translation>
    </message>
    <message>
        <source>2号继电器</source>
        <translation>Relay 2</translation>
    </message>
    <message>
        <source>3号继电器</source>
        <translation>Relay 3</translation>
    </message>
    <message>
        <source>4号继电器</source>
        <translation>Relay 4</translation>
    </message>
    <message>
        <source>5号继电器</source>
        <translation>Relay 5</translation>
    </message>
    <message>
        <source>6号继电器</source>
        <translation>Relay 6</translation>
    </message>
    <message>
        <source>7号继电器</source>
        <translation>Relay 7</translation>
    </message>
    <message>
        <source>8号继电器</source>
        <translation>Relay 8</translation>
    </message>
</context>
<context>
    <name>ListTexts</name>
    <message>
        <source>列表已满（%1 行），另有 %2 台新读卡器未列出</source>
        <translation>The list is full (%1 rows); %2 more new readers are not listed</translation>
    </message>
</context>
<context>
    <name>ListViewTexts</name>
    <message>
        <source>共 %1 台</source>
        <translation>%1 readers</translation>
    </message>
    <message>
        <source>共 %1 台（筛选出 %2 台）</source>
        <translation>%1 readers (%2 shown)</translation>
    </message>
    <message>
        <source>设为当前读卡器</source>
        <translation>Aim commands at this reader</translation>
    </message>
    <message>
        <source>更改参数并更新至读卡器</source>
        <translation>Change parameters</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>导出CSV...</source>
        <translation>Export CSV...</translation>
    </message>
</context>
<context>
    <name>MainTexts</name>
    <message>
        <source>记录失败，暂停应答：%1</source>
        <translation>Journal failed, not acknowledging: %1</translation>
    </message>
    <message>
        <source>未记录，照常应答：%1</source>
        <translation>No journal kept, acknowledging as before: %1</translation>
    </message>
    <message>
        <source>记录文件已损坏，已移至 %1，已新建记录</source>
        <translation>The journal was damaged: moved to %1, a new one begun</translation>
    </message>
    <message>
        <source>请先选择需要删除的行</source>
        <translation>Select the row to delete first</translation>
    </message>
    <message>
        <source>是否删除有记录?</source>
        <translation>Delete the selected row?</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>TCP/IP接口T5557卡读写器例子代码</source>
        <translation>T5557 card reader console, TCP/IP</translation>
    </message>
    <message>
        <source> -- 本读卡器仅支持UDP协议</source>
        <translation> -- these readers speak UDP only</translation>
    </message>
    <message>
        <source>清空列表</source>
        <translation>Clear list</translation>
    </message>
    <message>
        <source>册除选中</source>
        <translation>Delete row</translation>
    </message>
    <message>
        <source>选择与设备连接的网卡：</source>
        <translation>Adapter to the readers:</translation>
    </message>
    <message>
        <source>需要设定读卡器的联网参数时，请先将读卡器断电重启一下，程序将自动检测到新上电读卡器的设置参数并列表如下：</source>
        <translation>To set a reader&apos;s network parameters, power it off and on: the console lists each reader that starts up below:</translation>
    </message>
    <message>
        <source>搜寻连线读卡器 ↑</source>
        <translation>Search readers ↑</translation>
    </message>
    <message>
        <source>返回连线读卡器的跨网关参数 ↑</source>
        <translation>Cross-gateway parameters ↑</translation>
    </message>
    <message>
        <source>更改参数并更新至读卡器</source>
        <translation>Change parameters</translation>
    </message>
    <message>
        <source>批量设置读卡器目标主机IP地址(跨网关机型)</source>
        <translation>Set target host, cross-gateway models</translation>
    </message>
    <message>
        <source>批量设置读卡器目标主机IP地址(旧版机型)</source>
        <translation>Set target host, old models</translation>
    </message>
    <message>
        <source>广播式</source>
        <translation>Bcast</translation>
    </message>
    <message>
        <source>读卡器IP地址：</source>
        <translation>Reader IP:</translation>
    </message>
    <message>
        <source>电脑端口：</source>
        <translation>PC port:</translation>
    </message>
    <message>
        <source>修改</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>机号：</source>
        <translation>No.:</translation>
    </message>
    <message>
        <source>注：机号为0表示所有机号都能响应</source>
        <translation>Note: machine no. 0 reaches all</translation>
    </message>
    <message>
        <source>设定开机及待机时的文字显示</source>
        <translation>Texts shown at power-on and standby</translation>
    </message>
    <message>
        <source>开机：</source>
        <translation>Power-on:</translation>
    </message>
    <message>
        <source>两行屏待机：</source>
        <translation>2-line idle:</translation>
    </message>
    <message>
        <source>设定至两行屏读卡器</source>
        <translation>Set 2-line readers</translation>
    </message>
    <message>
        <source>四行屏待机：</source>
        <translation>4-line idle:</translation>
    </message>
    <message>
        <source>设定至四行屏读卡器</source>
        <translation>Set 4-line readers</translation>
    </message>
    <message>
        <source>发出声响</source>
        <translation>Beep</translation>
    </message>
    <message>
        <source>继电器开启时间长(20ms为单位)为65535表示永久</source>
        <translation>Relay open time (units of 20 ms; 65535: always)</translation>
    </message>
    <message>
        <source>开启继电器</source>
        <translation>Open relay</translation>
    </message>
    <message>
        <source>关闭继电器</source>
        <translation>Close relay</translation>
    </message>
    <message>
        <source>发送显示文字及声响至读卡器</source>
        <translation>Send a text and a sound to readers</translation>
    </message>
    <message>
        <source>文字：</source>
        <translation>Text:</translation>
    </message>
    <message>
        <source>声响：</source>
        <translation>Sound:</translation>
    </message>
    <message>
        <source>发至两行屏读卡器</source>
        <translation>Send to 2-line readers</translation>
    </message>
    <message>
        <source>发至四行屏读卡器</source>
        <translation>Send to 4-line readers</translation>
    </message>
    <message>
        <source>用4B命令发至四行屏读卡器(和设定区号密码指令有冲突，仅用于2013前版本的四行读卡器)</source>
        <translation>Send to 4-line readers with 4B (clashes with area passwords; for 4-line readers before 2013)</translation>
    </message>
    <message>
        <source>设备时间</source>
        <translation>Reader clock</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>年</source>
        <translation>-</translation>
    </message>
    <message>
        <source>月</source>
        <translation>-</translation>
    </message>
    <message>
        <source>日</source>
        <translation> </translation>
    </message>
    <message>
        <source>：</source>
        <translation>:</translation>
    </message>
    <message>
        <source>&lt;&lt;取电脑时间</source>
        <translation>&lt;&lt; PC time</translation>
    </message>
    <message>
        <source>读取设备时间</source>
        <translation>Read clock</translation>
    </message>
    <message>
        <source>设定时间至设备</source>
        <translation>Set clock</translation>
    </message>
    <message>
        <source>设备密码</source>
        <translation>Reader password</translation>
    </message>
    <message>
        <source>6位数字密码</source>
        <translation>6 digits</translation>
    </message>
    <message>
        <source>远程更改设备管理员密码</source>
        <translation>Change admin password</translation>
    </message>
    <message>
        <source>设定读卡的块号及密码</source>
        <translation>Blocks and password</translation>
    </message>
    <message>
        <source>就绪</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>带密码操作，旧密码</source>
        <translation>With password, old:</translation>
    </message>
    <message>
        <source>返回数据：</source>
        <translation>Replies:</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>仅操作指定卡号的卡</source>
        <translation>Only card no.</translation>
    </message>
    <message>
        <source>第1页是卡片出厂时固化在卡的，不可更改，且有流水号，每张卡都不一样，可作为卡号用（1块2个字节和2块4个字节）</source>
        <translation>Page 1 is fixed at the factory and cannot be changed; it holds a serial number unique to each card that serves as the card number (block 1: 2 bytes, block 2: 4 bytes)</translation>
    </message>
    <message>
        <source>旧密码</source>
        <translation>Old</translation>
    </message>
    <message>
        <source>新密码</source>
        <translation>New</translation>
    </message>
    <message>
        <source>密码位于第0页7块</source>
        <translation>At page 0 blk 7</translation>
    </message>
    <message>
        <source>修改卡密码</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>第0页:</source>
        <translation>Page 0:</translation>
    </message>
    <message>
        <source>块%1</source>
        <translation>B%1</translation>
    </message>
    <message>
        <source>第1页:</source>
        <translation>Page 1:</translation>
    </message>
    <message>
        <source>注：T5557卡的第1页只有2块，T5567、T5577卡的第1页有4块。</source>
        <translation>Note: page 1 of a T5557 card has 2 blocks, of a T5567 or T5577 card 4.</translation>
    </message>
    <message>
        <source>写入数据（按以上打√的块顺序输入）:</source>
        <translation>Data to write (for the ticked blocks, in order):</translation>
    </message>
    <message>
        <source>读卡</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>由于T55系列卡片设计的缺陷，可能会造成卡片把带密码读当成无密码写指令，导致带密码读不成功！</source>
        <translation>A flaw of T55 cards can make a card take a read with password for a write without one, and the read fails!</translation>
    </message>
    <message>
        <source>写卡1</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>配置</source>
        <translation>Cfg</translation>
    </message>
    <message>
        <source>配置块为第0页0块</source>
        <translation>Page 0, block 0</translation>
    </message>
    <message>
        <source>初始密码</source>
        <translation>Initial</translation>
    </message>
    <message>
        <source>写配置块</source>
        <translation>Write cfg.</translation>
    </message>
    <message>
        <source>TCP/IP接口T5557卡读写器例子代码2017.11版</source>
        <translation>T5557 card reader console over TCP/IP, 2017.11</translation>
    </message>
    <message>
        <source>退        出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>导出读卡器列表</source>
        <translation>Export the reader list</translation>
    </message>
    <message>
        <source>读卡器列表.csv</source>
        <translation>readers.csv</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>（另有 %1 台未列出）</source>
        <translation> (%1 more not listed)</translation>
    </message>
    <message>
        <source>导出失败：%1</source>
        <translation>Export failed: %1</translation>
    </message>
    <message>
        <source>克隆EM4100卡号</source>
        <translation>Clone EM4100 no.</translation>
    </message>
    <message>
        <source>配置向导</source>
        <translation>Builder...</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>机号不能为空</source>
        <translation>The machine number must not be empty</translation>
    </message>
    <message>
        <source>机号必须为数字</source>
        <translation>The machine number must be a number</translation>
    </message>
    <message>
        <source>机号不能大于65535</source>
        <translation>The machine number must not exceed 65535</translation>
    </message>
    <message>
        <source>输入不能为空</source>
        <translation>The field must not be empty</translation>
    </message>
    <message>
        <source>输入必须为数字</source>
        <translation>The field must be a number</translation>
    </message>
    <message>
        <source>输入不能大于255</source>
        <translation>The field must not exceed 255</translation>
    </message>
    <message>
        <source>时间长输入框不能为空</source>
        <translation>The relay time must not be empty</translation>
    </message>
    <message>
        <source>时间长输入必须为数字</source>
        <translation>The relay time must be a number</translation>
    </message>
    <message>
        <source>时间长输入不能大于65535，为65535是表示久永</source>
        <translation>The relay time must not exceed 65535; 65535 means always</translation>
    </message>
    <message>
        <source>密码长度不足6位</source>
        <translation>The password has fewer than 6 digits</translation>
    </message>
    <message>
        <source>端口输入错误，必须为不大于65535的数字！</source>
        <translation>Wrong port: it must be a number not above 65535!</translation>
    </message>
    <message>
        <source>读卡器专用UDP协议端口[</source>
        <translation>The readers&apos; UDP port [</translation>
    </message>
    <message>
        <source>]已被其他程序占用，请尝试其他端口！</source>
        <translation>] is taken by another program; try another port!</translation>
    </message>
    <message>
        <source>卡号长度不足</source>
        <translation>The card number is too short</translation>
    </message>
    <message>
        <source>旧密码长度不足</source>
        <translation>The old password is too short</translation>
    </message>
    <message>
        <source>新密码长度不足</source>
        <translation>The new password is too short</translation>
    </message>
    <message>
        <source>请选择需要读出的块!</source>
        <translation>Choose the blocks to read!</translation>
    </message>
    <message>
        <source>请选择需要写入的块!</source>
        <translation>Choose the blocks to write!</translation>
    </message>
    <message>
        <source>数据长度不足，请补足数据!</source>
        <translation>The data is too short; complete it!</translation>
    </message>
    <message>
        <source>密码长度不足8位</source>
        <translation>The password has fewer than 8 digits</translation>
    </message>
    <message>
        <source>由于T55系列卡片设计的缺陷，为了防止卡片在刷卡中配置值被篡改后不能恢复，建议密码的左边第一个字节只能为双数，则</source>
        <translation>A flaw of T55 cards can let a swipe corrupt the configuration beyond repair; to prevent it, the first byte of the password should be even, so change </translation>
    </message>
    <message>
        <source>改为</source>
        <translation> to </translation>
    </message>
    <message>
        <source>端口号不能为空</source>
        <translation>The port must not be empty</translation>
    </message>
    <message>
        <source>端口号必须为数字</source>
        <translation>The port must be a number</translation>
    </message>
    <message>
        <source>端口号不能大于65535</source>
        <translation>The port must not exceed 65535</translation>
    </message>
    <message>
        <source>输入必须为十六进制字母或数字</source>
        <translation>The field must be hexadecimal digits</translation>
    </message>
    <message>
        <source>网关IP地址输入不能为空</source>
        <translation>The gateway IP address must not be empty</translation>
    </message>
    <message>
        <source>网关IP地址输入必须为数字</source>
        <translation>The gateway IP address must be numbers</translation>
    </message>
    <message>
        <source>网关IP地址输入不能大于255</source>
        <translation>No part of the gateway IP address may exceed 255</translation>
    </message>
    <message>
        <source>请指定一个介于1 和 223之间的数值</source>
        <translation>Enter a number from 1 to 223</translation>
    </message>
    <message>
        <source>启始机号输入框不能为空！</source>
        <translation>The first machine number must not be empty!</translation>
    </message>
    <message>
        <source>结束机号输入框不能为空！</source>
        <translation>The last machine number must not be empty!</translation>
    </message>
    <message>
        <source>机号输入只能为数字，请重新输入！</source>
        <translation>Machine numbers must be numbers; enter them again!</translation>
    </message>
    <message>
        <source>机号不能大于65535，请重新输入！</source>
        <translation>Machine numbers must not exceed 65535; enter them again!</translation>
    </message>
    <message>
        <source>卡不在感应区或密码错！！！</source>
        <translation>No card at the reader, or a wrong password!!!</translation>
    </message>
    <message>
        <source>此卡写卡时需要密码，请重新操作！</source>
        <translation>This card needs a password to write; try again!</translation>
    </message>
    <message>
        <source>写入数据与读出数据不一致，密码块可能已被锁定！</source>
        <translation>The data read back differs from the data written; the password block may be locked!</translation>
    </message>
    <message>
        <source>此卡未启动密码功能！</source>
        <translation>This card has no password set!</translation>
    </message>
    <message>
        <source>写配值块成功！</source>
        <translation>Configuration block written!</translation>
    </message>
    <message>
        <source>此卡未启动密码功能，写卡时无需密码，请重新操作！</source>
        <translation>This card has no password set and needs none to write; try again!</translation>
    </message>
    <message>
        <source>此卡未启动密码功能，读卡时无需密码，请重新操作！</source>
        <translation>This card has no password set and needs none to read; try again!</translation>
    </message>
    <message>
        <source>此卡读卡时需要密码，请重新操作！</source>
        <translation>This card needs a password to read; try again!</translation>
    </message>
    <message>
        <source>写卡成功！</source>
        <translation>Card written!</translation>
    </message>
    <message>
        <source>修改密码成功！</source>
        <translation>Password changed!</translation>
    </message>
    <message>
        <source>设定成功！</source>
        <translation>Set!</translation>
    </message>
    <message>
        <source>读卡成功！</source>
        <translation>Card read!</translation>
    </message>
    <message>
        <source>卡密码修改成功！</source>
        <translation>Card password changed!</translation>
    </message>
    <message>
        <source>写数据成功！</source>
        <translation>Data written!</translation>
    </message>
    <message>
        <source>旧密码不正确！</source>
        <translation>Wrong old password!</translation>
    </message>
    <message>
        <source>成功！</source>
        <translation>done!</translation>
    </message>
    <message>
        <source>错误代码：</source>
        <translation>error code </translation>
    </message>
    <message>
        <source>更改卡第</source>
        <translation>Password of card area </translation>
    </message>
    <message>
        <source>区密码：卡号[</source>
        <translation>: card no. [</translation>
    </message>
    <message>
        <source>写数据到卡第</source>
        <translation>Data of card area </translation>
    </message>
    <message>
        <source>区：卡号[</source>
        <translation>: card no. [</translation>
    </message>
    <message>
        <source>],提示：</source>
        <translation>], result: </translation>
    </message>
    <message>
        <source>接收：</source>
        <translation>Received: </translation>
    </message>
    <message>
        <source>读卡器IP地址[</source>
        <translation>reader IP [</translation>
    </message>
    <message>
        <source>],机号[</source>
        <translation>], machine no. [</translation>
    </message>
    <message>
        <source>],数据包序号[</source>
        <translation>], packet no. [</translation>
    </message>
    <message>
        <source>],物理卡号[</source>
        <translation>], card no. [</translation>
    </message>
    <message>
        <source>],按键信息[</source>
        <translation>], keys [</translation>
    </message>
    <message>
        <source>响应电脑查询指令信息包：</source>
        <translation>Answer to the PC&apos;s query: </translation>
    </message>
    <message>
        <source>],信息为空NULL</source>
        <translation>], no card (NULL)</translation>
    </message>
    <message>
        <source>卡离开信息包：</source>
        <translation>Card left: </translation>
    </message>
    <message>
        <source>],卡无线转输分频比[</source>
        <translation>], card RF divider [</translation>
    </message>
    <message>
        <source>],卡号[</source>
        <translation>], card no. [</translation>
    </message>
    <message>
        <source>],卡数据[</source>
        <translation>], card data [</translation>
    </message>
    <message>
        <source>],总接收扇区数[</source>
        <translation>], sectors received [</translation>
    </message>
    <message>
        <source>],有效块标志[</source>
        <translation>], valid blocks [</translation>
    </message>
    <message>
        <source>],共接收到卡号[</source>
        <translation>], from card no. [</translation>
    </message>
    <message>
        <source>]的</source>
        <translation>] </translation>
    </message>
    <message>
        <source>个区返回,其中[</source>
        <translation> areas returned, area [</translation>
    </message>
    <message>
        <source>]区返回代码为[</source>
        <translation>] returned code [</translation>
    </message>
    <message>
        <source>,卡内数据如下</source>
        <translation>, card data below</translation>
    </message>
    <message>
        <source>该主机不在线！</source>
        <translation>That host is not online!</translation>
    </message>
    <message>
        <source>没有找到本地电脑网卡的MAC地址！</source>
        <translation>No MAC address of this PC&apos;s adapters was found!</translation>
    </message>
    <message>
        <source>无法取得本地电脑的IP地址：</source>
        <translation>Cannot get this PC&apos;s IP address: </translation>
    </message>
    <message>
        <source>，也没有网卡带有IPv4地址。</source>
        <translation>, and no adapter has an IPv4 address.</translation>
    </message>
    <message>
        <source>主机名“</source>
        <translation>host name &quot;</translation>
    </message>
    <message>
        <source>”没有解析到回环以外的IPv4地址</source>
        <translation>&quot; resolves to no IPv4 address but loopback</translation>
    </message>
    <message>
        <source>”无法解析（</source>
        <translation>&quot; cannot be resolved (</translation>
    </message>
    <message>
        <source>读不到本地电脑的主机名（</source>
        <translation>cannot read this PC&apos;s host name (</translation>
    </message>
    <message>
        <source>）</source>
        <translation>)</translation>
    </message>
    <message>
        <source>电脑查找到的第</source>
        <translation>Gateway IP no. </translation>
    </message>
    <message>
        <source>个网关IP：</source>
        <translation> found by the PC: </translation>
    </message>
    <message>
        <source>本计算机网卡异常，读卡器专用UDP协议端口[39169]已被其他程序占用，无法与设备正常连接，请检查后重启软件！</source>
        <translation>This PC&apos;s network adapters fail, or the readers&apos; UDP port [39169] is taken by another program: the console cannot reach the readers. Check and start it again!</translation>
    </message>
    <message>
        <source>读卡器专用UDP协议端口[39169]已被其他程序占用，无法打开，程序将自行退出，请检查后重新打开软件！</source>
        <translation>The readers&apos; UDP port [39169] is taken by another program and cannot be opened; the console ends. Check and start it again!</translation>
    </message>
    <message>
        <source>端口修改成功！</source>
        <translation>Port changed!</translation>
    </message>
    <message>
        <source>提示：广播式发送更改信息至读卡器，由于广播式信息在网络中的延迟，读卡器将在0~5秒内响应，请稍候......</source>
        <translation>Note: the change went out by broadcast; with the delay of broadcasts on the network, the reader answers within 0 to 5 seconds, please wait......</translation>
    </message>
    <message>
        <source>提示：已发送更改目标电脑IP地址信息至读卡器，请稍候搜寻所有读卡器以刷新最新参数！</source>
        <translation>Note: the new target host IP went out to the readers; search all readers shortly to see their latest parameters!</translation>
    </message>
    <message>
        <source>请先选择需要更改的行</source>
        <translation>Select the row to change first</translation>
    </message>
    <message>
        <source>&#x3000;—&#x3000;演示模式（虚拟读卡器）</source>
        <translation> — demo mode (virtual readers)</translation>
    </message>
</context>
<context>
    <name>NetDialogTexts</name>
    <message>
        <source>&lt;&lt;提取本地电脑IP</source>
        <translation>&lt;&lt; This PC&apos;s IP</translation>
    </message>
    <message>
        <source>更改并下传至读卡器</source>
        <translation>Send to the readers</translation>
    </message>
</context>
<context>
    <name>NetHostTexts</name>
    <message>
        <source>批量设置读卡器目标主机IP地址</source>
        <translation>Set the target host of readers</translation>
    </message>
    <message>
        <source>接收读卡信息的本地电脑</source>
        <translation>This PC, which receives the card reports</translation>
    </message>
    <message>
        <source>IP地址：</source>
        <translation>IP:</translation>
    </message>
    <message>
        <source>MAC地址：</source>
        <translation>MAC:</translation>
    </message>
    <message>
        <source>自动搜</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>指定并锁存</source>
        <translation>Fixed</translation>
    </message>
    <message>
        <source>&lt;&lt;提取本地电脑MAC地址</source>
        <translation>&lt;&lt; This PC&apos;s MAC address</translation>
    </message>
</context>
<context>
    <name>NetTexts</name>
    <message>
        <source>指定并锁存可防止ARP骗攻击导致IP地址和MAC地址不对应及网络通信不正常。</source>
        <translation>A fixed MAC keeps ARP spoofing from pairing wrong IP and MAC addresses.</translation>
    </message>
    <message>
        <source>更改参数并更新至读卡器</source>
        <translation>Change the reader&apos;s parameters</translation>
    </message>
    <message>
        <source>机号：</source>
        <translation>Machine no.:</translation>
    </message>
    <message>
        <source>读卡器IP地址：</source>
        <translation>Reader IP:</translation>
    </message>
    <message>
        <source>户用DHCP功能，自动获得IP地址</source>
        <translation>DHCP: get the IP address automatically</translation>
    </message>
    <message>
        <source>读卡器子网掩码：</source>
        <translation>Reader netmask:</translation>
    </message>
    <message>
        <source>接收读卡信息的本地电脑</source>
        <translation>This PC, which receives the card reports</translation>
    </message>
    <message>
        <source>IP地址：</source>
        <translation>IP:</translation>
    </message>
    <message>
        <source>&lt;&lt;设为广播式</source>
        <translation>&lt;&lt; Broadcast</translation>
    </message>
    <message>
        <source>MAC地址：</source>
        <translation>MAC:</translation>
    </message>
    <message>
        <source>自动搜</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>指定并锁存</source>
        <translation>Fixed</translation>
    </message>
    <message>
        <source>&lt;&lt;提取本地电脑MAC地址</source>
        <translation>&lt;&lt; This PC&apos;s MAC address</translation>
    </message>
    <message>
        <source>读卡器对应的网关</source>
        <translation>The reader&apos;s gateway</translation>
    </message>
    <message>
        <source>读卡器对应的网关IP地址：</source>
        <translation>The reader&apos;s gateway IP:</translation>
    </message>
    <message>
        <source>&lt;&lt;从IP查MAC地址</source>
        <translation>&lt;&lt; MAC from IP</translation>
    </message>
    <message>
        <source>网关MAC地址：</source>
        <translation>Gateway MAC:</translation>
    </message>
    <message>
        <source>读取本地电脑网关（不一定是读卡器的）</source>
        <translation>Read this PC&apos;s gateway (maybe not the reader&apos;s)</translation>
    </message>
    <message>
        <source>设定为刷卡时嘀一声</source>
        <translation>Beep on a swipe</translation>
    </message>
    <message>
        <source>有卡时</source>
        <translation>Card:</translation>
    </message>
    <message>
        <source>不重发</source>
        <translation>No resend</translation>
    </message>
    <message>
        <source>每1秒重发刷卡信息</source>
        <translation>Resend every 1 s</translation>
    </message>
    <message>
        <source>每2秒重发刷卡信息 </source>
        <translation>Resend every 2 s</translation>
    </message>
    <message>
        <source>每5秒重发刷卡信息 </source>
        <translation>Resend every 5 s</translation>
    </message>
    <message>
        <source>每10秒重发刷卡信息</source>
        <translation>Resend every 10 s</translation>
    </message>
    <message>
        <source>卡离开时</source>
        <translation>Leaving:</translation>
    </message>
    <message>
        <source>不发</source>
        <translation>No report</translation>
    </message>
    <message>
        <source>发【卡离开信息】</source>
        <translation>Report it</translation>
    </message>
    <message>
        <source>固定端口号：</source>
        <translation>Fixed port:</translation>
    </message>
    <message>
        <source>读卡器产品出厂序号：</source>
        <translation>Reader serial no.:</translation>
    </message>
    <message>
        <source>退      出</source>
        <translation>Exit</translation>
    </message>
</context>
<context>
    <name>OldHostTexts</name>
    <message>
        <source>批量设置读卡器目标主机IP地址 - 仅用于不支持跨网关功能的机型</source>
        <translation>Set the target host of readers - only for models without cross-gateway support</translation>
    </message>
    <message>
        <source>接收读卡信息的电脑IP地址：</source>
        <translation>IP of the PC for card reports:</translation>
    </message>
</context>
<context>
    <name>OldNetTexts</name>
    <message>
        <source>更改参数并更新至读卡器 - 仅用于不支持跨网关功能的机型</source>
        <translation>Change parameters of reader - only for models without cross-gateway support</translation>
    </message>
    <message>
        <source>机号：</source>
        <translation>Machine no.:</translation>
    </message>
    <message>
        <source>读卡器IP地址：</source>
        <translation>Reader IP:</translation>
    </message>
    <message>
        <source>读卡器子网掩码：</source>
        <translation>Reader netmask:</translation>
    </message>
    <message>
        <source>接收读卡信息的电脑IP地址：</source>
        <translation>IP of the PC for card reports:</translation>
    </message>
    <message>
        <source>设定为刷卡时嘀一声</source>
        <translation>Beep on a swipe</translation>
    </message>
    <message>
        <source>固定端口号：</source>
        <translation>Fixed port:</translation>
    </message>
    <message>
        <source>读卡器产品出厂序号：</source>
        <translation>Reader serial no.:</translation>
    </message>
    <message>
        <source>退      出</source>
        <translation>Exit</translation>
    </message>
</context>
<context>
    <name>RangeTexts</name>
    <message>
        <source>选择读卡器</source>
        <translation>Readers</translation>
    </message>
    <message>
        <source>所有读卡器</source>
        <translation>All readers</translation>
    </message>
    <message>
        <source>机号从        到</source>
        <translation>Numbers        to</translation>
    </message>
    <message>
        <source>机号从</source>
        <translation>Numbers</translation>
    </message>
    <message>
        <source>到</source>
        <translation>to</translation>
    </message>
    <message>
        <source>退  出</source>
        <translation>Exit</translation>
    </message>
</context>
<context>
    <name>ReaderColumns</name>
    <message>
        <source>机号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>读卡器IP</source>
        <translation>Reader IP</translation>
    </message>
    <message>
        <source>读卡器子网掩码</source>
        <translation>Netmask</translation>
    </message>
    <message>
        <source>端口号</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Flags</translation>
    </message>
    <message>
        <source>网关IP</source>
        <translation>Gateway IP</translation>
    </message>
    <message>
        <source>网关MAC</source>
        <translation>Gateway MAC</translation>
    </message>
    <message>
        <source>目标主机IP</source>
        <translation>Target host IP</translation>
    </message>
    <message>
        <source>目标主机MAC</source>
        <translation>Target host MAC</translation>
    </message>
    <message>
        <source>自动搜标志</source>
        <translation>Auto-search</translation>
    </message>
    <message>
        <source>出厂序号:每台不一样</source>
        <translation>Serial no. (unique)</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
</context>
<context>
    <name>StartJournal</name>
    <message>
        <source>无法使用记录文件：%1
本次运行不记录，照常应答读卡器。</source>
        <translation>Cannot use the journal: %1
This run keeps no journal and acknowledges the readers as before.</translation>
    </message>
</context>
<context>
    <name>StartSettings</name>
    <message>
        <source>设置文件中有以下内容被忽略或另作解读：</source>
        <translation>The settings file holds entries that were ignored or read differently:</translation>
    </message>
    <message>
        <source>设置文件无法使用，将使用默认值：</source>
        <translation>The settings file cannot be used; the defaults apply: </translation>
    </message>
    <message>
        <source>设置文件为只读，关闭窗口时不保存窗口的记忆：</source>
        <translation>The settings file is read-only; what the window remembers is not saved when it closes: </translation>
    </message>
</context>
<context>
    <name>StatusTexts</name>
    <message>
        <source>网卡正常</source>
        <translation>Adapter up</translation>
    </message>
    <message>
        <source>网卡已断开，收发中断</source>
        <translation>Adapter gone: nothing is sent or received</translation>
    </message>
    <message>
        <source>本机 %1:%2</source>
        <translation>Local %1:%2</translation>
    </message>
    <message>
        <source>端口未打开</source>
        <translation>Port not open</translation>
    </message>
    <message>
        <source>收到 %1</source>
        <translation>In %1</translation>
    </message>
    <message>
        <source>应答 %1</source>
        <translation>Acks %1</translation>
    </message>
    <message>
        <source>回复 %1</source>
        <translation>Replies %1</translation>
    </message>
    <message>
        <source>回复未发 %1</source>
        <translation>Not replied %1</translation>
    </message>
    <message>
        <source>发送失败 %1</source>
        <translation>Failed %1</translation>
    </message>
    <message>
        <source>丢弃 %1</source>
        <translation>Dropped %1</translation>
    </message>
    <message>
        <source>丢弃 %1（系统 %2）</source>
        <translation>Dropped %1 (system %2)</translation>
    </message>
    <message>
        <source>提示框 %1/%2</source>
        <translation>Boxes %1/%2</translation>
    </message>
    <message>
        <source>接收缓冲 %1</source>
        <translation>Rcv buffer %1</translation>
    </message>
    <message>
        <source>演示模式</source>
        <translation>Demo mode</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>通信记录 (Ctrl+L)</source>
        <translation>Traffic log (Ctrl+L)</translation>
    </message>
    <message>
        <source>筛选读卡器（任一列）</source>
        <translation>Filter readers (any column)</translation>
    </message>
    <message>
        <source>把列表中显示的行导出为CSV文件</source>
        <translation>Export the rows shown in the list as a CSV file</translation>
    </message>
    <message>
        <source>收到：读卡器发来的数据报；应答：已发出的刷卡等报告的确认；回复：其它回复；回复未发：因地址或发送队列未发出的回复；发送失败：操作员命令未能发出；丢弃：未处理的数据报（过长、本机回声、处理失败），以及接收队列满时系统在读取前丢弃的（括号中的“系统”）；提示框：等待显示/未显示</source>
        <translation>In: datagrams from readers; Acks: acknowledgements of swipes and other reports sent; Replies: other replies sent; Not replied: replies not sent for their address or a full send queue; Failed: the operator&apos;s commands that could not be sent; Dropped: datagrams not handled (too long, our own echo, failed to handle), and those the system dropped before they were read because the receive queue was full (&quot;system&quot; in brackets); Boxes: waiting to be shown/not shown</translation>
    </message>
</context>
<context>
    <name>TrafficLog</name>
    <message>
        <source>（含密码，内容未记录）</source>
        <translation>(carries a password: content not kept)</translation>
    </message>
    <message>
        <source>卡号 </source>
        <translation>Card </translation>
    </message>
    <message>
        <source>数据 </source>
        <translation>Data </translation>
    </message>
    <message>
        <source>状态 </source>
        <translation>Status </translation>
    </message>
    <message>
        <source>时钟 </source>
        <translation>Clock </translation>
    </message>
    <message>
        <source>读卡器 </source>
        <translation>Reader </translation>
    </message>
    <message>
        <source>消息 </source>
        <translation>Message </translation>
    </message>
    <message>
        <source>接收</source>
        <translation>Received</translation>
    </message>
    <message>
        <source>发送(应答)</source>
        <translation>Sent (reply)</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>空</source>
        <translation>empty</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>处理中止</source>
        <translation>Abandoned</translation>
    </message>
    <message>
        <source>处理中止：</source>
        <translation>Abandoned: </translation>
    </message>
    <message>
        <source>已丢弃：本机发出的数据报</source>
        <translation>Dropped: our own datagram</translation>
    </message>
    <message>
        <source>已丢弃：超长（%1 字节）</source>
        <translation>Dropped: too long (%1 bytes)</translation>
    </message>
    <message>
        <source>未应答：地址不是读卡器的地址</source>
        <translation>Not answered: no address a reader can have</translation>
    </message>
    <message>
        <source>未应答：发送队列已满</source>
        <translation>Not answered: the send queue is full</translation>
    </message>
    <message>
        <source>未应答：记录失败</source>
        <translation>Not answered: the journal failed</translation>
    </message>
    <message>
        <source>未应答：对方未回应地址解析</source>
        <translation>Not answered: the host did not answer ARP</translation>
    </message>
    <message>
        <source>发送失败：</source>
        <translation>Send failed: </translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>方向</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>地址:端口</source>
        <translation>Address:port</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>Content</translation>
    </message>
    <message>
        <source>标记</source>
        <translation>Mark</translation>
    </message>
    <message>
        <source>十六进制</source>
        <translation>Hex</translation>
    </message>
</context>
<context>
    <name>t55::ui::MainWindow</name>
    <message>
        <source>通信记录</source>
        <translation>Traffic log</translation>
    </message>
</context>
<context>
    <name>t55::ui::TrafficLogWindow</name>
    <message>
        <source>%1 条新记录 ↓</source>
        <translation>%1 new ↓</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>通信记录</source>
        <translation>Traffic log</translation>
    </message>
    <message>
        <source>读卡器地址</source>
        <translation>Reader address</translation>
    </message>
    <message>
        <source>全部类型</source>
        <translation>All kinds</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>导出全部为 CSV...</source>
        <translation>Export all as CSV...</translation>
    </message>
    <message>
        <source>导出筛选结果为 CSV...</source>
        <translation>Export filtered as CSV...</translation>
    </message>
    <message>
        <source>导出全部为 JSON 行...</source>
        <translation>Export all as JSON lines...</translation>
    </message>
    <message>
        <source>导出筛选结果为 JSON 行...</source>
        <translation>Export filtered as JSON lines...</translation>
    </message>
    <message>
        <source>读卡器:</source>
        <translation>Reader:</translation>
    </message>
    <message>
        <source>类型:</source>
        <translation>Kind:</translation>
    </message>
    <message>
        <source>搜索:</source>
        <translation>Search:</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>保留 %1 条，显示 %2 条</source>
        <translation>%1 kept, %2 shown</translation>
    </message>
    <message>
        <source>记录 %1 条，显示 %2 条</source>
        <translation>%1 in the journal, %2 shown</translation>
    </message>
    <message>
        <source>无法读取记录文件：%1</source>
        <translation>Cannot read the journal: %1</translation>
    </message>
    <message>
        <source>，最早的 %1 条已丢弃</source>
        <translation>, the oldest %1 dropped</translation>
    </message>
    <message>
        <source>（已暂停）</source>
        <translation> (paused)</translation>
    </message>
    <message>
        <source>导出通信记录</source>
        <translation>Export the traffic log</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>JSON 行 (*.jsonl *.json)</source>
        <translation>JSON lines (*.jsonl *.json)</translation>
    </message>
    <message>
        <source>无法写入文件：</source>
        <translation>Cannot write the file: </translation>
    </message>
</context>
</TS>
