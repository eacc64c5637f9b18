// The page's scripts; see html_page.h. The intake script turns the data
// statements of page_data.h into typed arrays as the page loads. The drawing
// script then draws only what is in view: marks are binned by pixel column,
// so a million calls cost one pass over the visible ones per frame, and the
// table of calls keeps only its visible rows in the document.
//
// explainCall and explainLate build --explain's paragraphs: they must say
// what explain_printer.cpp says, word for word (the test in Chromium
// compares them on the demo's trace), and print each number as printf does
// (cfix rounds the exact value half to even, as the C library does);
// referenceText says what reference_match.cpp's put_reference_explain says
// of a call's fix against the reference track of --reference.
#include "html_page.h"

namespace trace_tools {

// The extern declaration in html_page.h gives this constant the linkage other sources need. The
// literal begins by closing the title the head left open and ends inside an open h1, so the title
// has to be written on both sides of it. Its text reaches the page byte for byte: a note added
// inside must be valid script or markup there, and the sequence that ends the raw string must not
// occur in it.
const char kPageHeadEnd[] = R"JS(</title>
<script>
(function(){
window.onerror=function(){var b=document.body||document.documentElement;b.dataset.errors=String(Number(b.dataset.errors||0)+1);};
function G(T){this.T=T;this.a=new T(1024);this.n=0;}
G.prototype.p=function(v){if(this.n===this.a.length){var b=new this.T(this.n*2);b.set(this.a);this.a=b;}this.a[this.n++]=v;};
G.prototype.v=function(){return this.a.subarray(0,this.n);};
var F=Float64Array,I=Int32Array;
var D=window.D={W:[],K:[],S:[],B:[],BS:[],END:null,
  call:new G(F),cls:new G(I),chk:new G(I),q:new G(F),rt:new G(F),off:new G(F),fix:new G(I),inj:new G(I),
  flat:new G(I),flon:new G(I),func:new G(F),ftext:{},injs:[],xtext:{},ytext:{},
  lq:new G(F),lchk:new G(I),lid:new G(F),lst:new G(F),lfor:new G(F),loff:new G(F),lth:new G(F),
  eq:new G(F),echk:new G(I),ekind:new G(I),ev:new G(F),eth:new G(F),
  REF:null,rc:new G(I),rx:new G(I),rerr:new G(F),rlat:new G(I),rlon:new G(I),rtext:{}};
var lastCall=0,lastOff=0,lastLateOff=0,lastLat=0,lastLon=0;
function digits(s){return parseInt(s.replace(".",""),10)||0;}
window.S=function(s){D.S.push(s);};
window.R=function(r){D.REF=r;};
var lastRefLat=0,lastRefLon=0;
// A chunk's comparisons with the reference track, one a call (page_data.h).
function comparisons(r){
  for(var i=0;i<r.length;){
    var code=r[i++];D.rc.p(code);
    if(code<8){D.rx.p(-1);continue;}
    var n=D.rerr.n,e=r[i++],la=r[i++],lo=r[i++];
    if(typeof e==="number")D.rerr.p(e);else{D.rerr.p(NaN);D.rtext["e"+n]=e;}
    if(typeof la==="number")lastRefLat+=la;else{lastRefLat=digits(la);D.rtext["a"+n]=la;}
    if(typeof lo==="number")lastRefLon+=lo;else{lastRefLon=digits(lo);D.rtext["o"+n]=lo;}
    D.rlat.p(lastRefLat);D.rlon.p(lastRefLon);D.rx.p(n);
  }
}
window.E=function(e){D.END=e;};
window.X=function(x){
  var ch=D.B.length,i,k,run=0,fi=0,ii=0,c=x.c,t=x.t,q=x.q,a=x.a,o=x.o,f=x.f,first=D.call.n,firstLate=D.lq.n;
  for(i=0;i<x.x.length;i+=2)D.xtext[first+x.x[i]]=x.x[i+1];
  for(i=0;i<x.y.length;i+=2)D.ytext[firstLate+x.y[i]]=x.y[i+1];
  D.B.push(x.b);D.BS.push(x.s);
  for(i=0;i<x.w.length;i++)D.W.push(x.w[i]);
  for(i=0;i<x.k.length;i++)D.K.push(x.k[i]);
  for(i=0;i<c.length;i++){
    lastCall+=c[i];D.call.p(lastCall);
    k=t[i];if(typeof k!=="number"){D.K.push(k);k=D.K.length-1;}
    D.cls.p(k);D.chk.p(ch);run+=q[i];D.q.p(run);
    D.rt.p(a[i]===null?NaN:a[i]);
    lastOff+=o[i];D.off.p(lastOff);
    var fl=D.K[k][1];
    if(fl&64){
      var n=D.flat.n,la=f[fi++],lo=f[fi++],u=f[fi++];
      if(typeof la==="number")lastLat+=la;else{lastLat=digits(la);D.ftext["a"+n]=la;}
      if(typeof lo==="number")lastLon+=lo;else{lastLon=digits(lo);D.ftext["o"+n]=lo;}
      D.flat.p(lastLat);D.flon.p(lastLon);
      if(typeof u==="number")D.func.p(u);else{D.func.p(NaN);D.ftext["u"+n]=u;}
      D.fix.p(n);
    }else D.fix.p(-1);
    if(fl&2048){D.inj.p(D.injs.length);D.injs.push(x.i[ii++]);}else D.inj.p(-1);
  }
  var l=x.l;run=0;
  for(i=0;i<l.length;i+=6){run+=l[i];D.lq.p(run);D.lchk.p(ch);D.lid.p(l[i+1]);D.lst.p(l[i+2]);D.lfor.p(l[i+3]);
    lastLateOff+=l[i+4];D.loff.p(lastLateOff);D.lth.p(l[i+5]===null?NaN:l[i+5]);}
  var e=x.e;run=0;
  for(i=0;i<e.length;i+=4){run+=e[i];D.eq.p(run);D.echk.p(ch);D.ekind.p(e[i+1]);D.ev.p(e[i+2]);D.eth.p(e[i+3]===null?NaN:e[i+3]);}
  if(x.r)comparisons(x.r);
};
})();
</script>
</head><body>
<h1>)JS";

// This script runs once, after the last data statement, and its sections build on each other:
// times and flags, then the words, the rows and tracks, the timeline, the table, the histogram,
// the map and the reference charts, and last the counts. It finds its elements by id in the body's
// skeleton, so an id renamed there has to be renamed here.
const char kPageEnd[] = R"JS(<script>
(function(){
"use strict";
var D=window.D,P=window.PAGE,doc=document,ds=doc.body.dataset;
function $(id){return doc.getElementById(id);}
function el(parent,name,cls,text){var e=doc.createElement(name);if(cls)e.className=cls;if(text!==undefined)e.textContent=text;if(parent)parent.appendChild(e);return e;}
var START=BigInt(P.start),TOMS=P.timeoutNs/1e6;
var N=D.call.n,CALL=D.call.v(),CLS=D.cls.v(),CHK=D.chk.v(),Q=D.q.v(),RT=D.rt.v(),OFF=D.off.v(),FIX=D.fix.v(),INJ=D.inj.v();
var FLAT=D.flat.v(),FLON=D.flon.v(),FUNC=D.func.v(),K=D.K,W=D.W,SS=D.S;
var NL=D.lq.n,LQ=D.lq.v(),LCHK=D.lchk.v(),LID=D.lid.v(),LST=D.lst.v(),LFOR=D.lfor.v(),LOFF=D.loff.v(),LTH=D.lth.v();
var NE=D.eq.n,EQ=D.eq.v(),ECHK=D.echk.v(),EKIND=D.ekind.v(),EV=D.ev.v(),ETH=D.eth.v();
var A_ANS=1,A_TO=2,A_MISS=4,A_OUT=8,A_CODE=16,A_FIX=32,A_POS=64,A_LATV=128,A_LONV=256,A_UNCV=512,A_TSV=1024,A_INJ=2048,
    A_INJP=4096,A_SENDF=8192;
var i,j,k,r;
var BMS=new Float64Array(D.B.length);for(i=0;i<D.B.length;i++)BMS[i]=Number(BigInt(D.B[i])-START)/1e6;
var FL=new Int32Array(N),RQ=new Float64Array(N);
for(i=0;i<N;i++){FL[i]=K[CLS[i]][1];RQ[i]=BMS[CHK[i]]+Q[i]/1e6;}
var LT=new Float64Array(NL);for(i=0;i<NL;i++)LT[i]=BMS[LCHK[i]]+LQ[i]/1e6;
var ET=new Float64Array(NE);for(i=0;i<NE;i++)ET[i]=BMS[ECHK[i]]+EQ[i]/1e6;

// ---- The words of --explain, and numbers as printf prints them.
function word(w){return typeof w==="number"?W[w]:w;}
function cfix(x,d){
  var neg=x<0||(x===0&&1/x<0),a=Math.abs(x),ip,fr;
  if(a>=1e21){ip=BigInt(a).toString();fr="0".repeat(d+1);}
  else{var f=a.toFixed(100),p=f.indexOf(".");ip=f.slice(0,p);fr=f.slice(p+1);}
  var n=BigInt(ip+fr.slice(0,d)),nx=fr.charCodeAt(d)-48;
  if(nx>5||(nx===5&&(/[1-9]/.test(fr.slice(d+1))||n%2n===1n)))n+=1n;
  var s=n.toString();
  if(d>0){s=s.padStart(d+1,"0");s=s.slice(0,s.length-d)+"."+s.slice(s.length-d);}
  return (neg?"-":"")+s;
}
// A time or a duration as --explain prints one: as cfix, without a negative
// zero.
function tfix(x,d){var s=cfix(x,d);return /^-[0.]*$/.test(s)?s.slice(1):s;}
function seven(n){var s=String(Math.abs(n)).padStart(8,"0");return (n<0?"-":"")+s.slice(0,-7)+"."+s.slice(-7);}
function latText(x){var t=D.ftext["a"+x];return t!==undefined?t:seven(FLAT[x]);}
function lonText(x){var t=D.ftext["o"+x];return t!==undefined?t:seven(FLON[x]);}
function uncText(x){var t=D.ftext["u"+x];return t!==undefined?t:cfix(FUNC[x],1);}
var I64=2n**63n;
function wallText(si,ns){
  if(si<0||!SS[si].clk)return null;
  var since=ns-BigInt(SS[si].boot);if(since<-I64||since>=I64)return null;
  var w=BigInt(SS[si].wall)+since;if(w<0n||w>=I64)return null;
  return new Date(Number(w/1000000n)).toISOString();
}
function when(si,ns){var t=tfix(Number(ns)/1e9,3)+" s boot time",w=wallText(si,ns);return w===null?t:t+" ("+w+")";}
function reqNs(i){return BigInt(D.B[CHK[i]])+BigInt(Q[i]);}
// The fix request setting a call shows: a header written after the setting
// was read tells it, else the request the call sent tells whether it was 1.
function settingText(s,id){
  var read=s.fix>=0&&s.fix!==2,best=id===103;
  if(read&&(s.fix===1)===best)return "fix request setting "+s.fix+" (request "+id+")";
  return best?"fix request setting 1 (request 103)":
    "fix request setting other than 1 (request 131; the trace does not record which value)";
}
function explainCall(i){
  var c=K[CLS[i]],f=c[1],si=D.BS[CHK[i]],m=word(c[7]);
  var t="call "+CALL[i]+": "+m+" sent request "+c[2]+" ("+word(c[8]);
  if(c[11]!==null)t+=", request word "+c[11];
  if(f&A_INJ){var inj=D.injs[INJ[i]];
    t+=(f&A_INJP)?", position "+inj[0]+" "+inj[1]+" hepe "+inj[2]+" m":", no position";t+=", "+inj[3]+" access points";}
  t+=")";
  if(c[10]!==null)t+=" with sequence number "+(typeof c[10]==="number"?String(BigInt(CALL[i])+BigInt(c[10])):c[10]);
  if(c[0]!==null)t+=" on thread "+c[0];
  t+=" at "+when(si,reqNs(i))+", card at offset "+OFF[i]+".\n";
  if(f&A_ANS){
    t+="  The answer came after "+tfix(RT[i]/1e6,1)+" ms with status "+c[3]+" ("+(c[3]===0?"success":"failure")+")";
    if(f&A_FIX){
      if(f&A_POS)t+=": fix "+latText(FIX[i])+" "+lonText(FIX[i])+", uncertainty "+uncText(FIX[i])+" m"+(f&A_UNCV?"":" (not valid)");
      else t+=": no valid position (latitude valid "+(f&A_LATV?1:0)+", longitude valid "+(f&A_LONV?1:0)+")";
      if(!(f&A_TSV))t+=", no timestamp";
    }
    t+=".\n";
    if(D.xtext[i]!==undefined)t+=D.xtext[i];
  }else if(c[13]!==null)t+="  No answer by the time the pairer gave up waiting for it.\n";
  else if(f&A_MISS)t+="  No answer, and the trace ends before the request returned.\n";
  else t+="  No answer came within the "+P.timeoutMs+" ms time-out.\n";
  t+=referenceText(i);
  if(c[13]!==null)t+="  The pairer gave up waiting for it ("+word(c[13])+"): what came for it later is not known.\n";
  if(f&A_OUT){
    t+="  The send "+word(c[4])+" (it returned "+c[5]+": "+word(c[12])+")";
    if(f&A_CODE)t+="; "+m+" returned "+c[6]+" to Java: "+word(c[9]);
    t+=".\n";
  }else if(c[10]===null)t+="  A first-version trace does not record what "+m+" returned.\n";
  if(si>=0){
    t+="  Settings: ";
    if(c[2]===103||c[2]===131)t+=settingText(SS[si],c[2])+", ";
    t+="cap "+SS[si].cap+" bytes, process "+SS[si].pid+".\n";
  }
  return t+"\n";
}
function lateNs(j){return BigInt(D.B[LCHK[j]])+BigInt(LQ[j]);}
function explainLate(j){
  return "answer "+LID[j]+" with status "+LST[j]+" at "+when(D.BS[LCHK[j]],lateNs(j))+", card at offset "+LOFF[j]+": "+
    (D.ytext[j]!==undefined?D.ytext[j]+"\n":
     LFOR[j]!==0?"late, after call "+LFOR[j]+" had timed out; nobody got it.\n\n":
     "no request of the trace was waiting for it; nobody got it.\n\n");
}
function callbackText(j){
  return (EKIND[j]===0?"event "+EV[j]:"error "+EV[j])+" callback"+(ETH[j]===ETH[j]?" on thread "+ETH[j]:"")+" at "+
    when(D.BS[ECHK[j]],BigInt(D.B[ECHK[j]])+BigInt(EQ[j]))+".";
}

// ---- Against the reference track: each call's comparison, in the words
// of reference_match.cpp's put_reference_explain. The codes are
// ReferenceResult's values, and kPageCompared with its flags.
var REF=D.REF,RC=D.rc.v(),RX=D.rx.v(),RERR=D.rerr.v(),RLAT=D.rlat.v(),RLON=D.rlon.v();
var R_NOT_A_FIX=1,R_NO_USABLE_FIX=2,R_NO_FIX_TIME=3,R_COMPARED=8,R_UNC=2,R_WITHIN=1;
function refText(key,x,value){var t=D.rtext[key+x];return t!==undefined?t:value;}
function referenceText(i){
  if(!REF||i>=RC.length||RC[i]===R_NOT_A_FIX)return "";
  var c=RC[i],x=RX[i],t="  Against the reference track: ";
  if(c===R_NO_USABLE_FIX)return t+"no usable fix to compare.\n";
  if(c===R_NO_FIX_TIME)return t+"not compared, the fix has no valid timestamp.\n";
  if(c<R_COMPARED)return t+"not compared, the fix's time is "+REF.names[c]+".\n";
  t+="the fix lies "+refText("e",x,cfix(RERR[x],1))+" m from the reference position "+refText("a",x,seven(RLAT[x]))+" "+
    refText("o",x,seven(RLON[x]))+" at its time";
  if(!(c&R_UNC))return t+"; it reports no valid uncertainty.\n";
  return t+", "+(c&R_WITHIN?"within":"outside")+" its reported uncertainty of "+uncText(FIX[i])+" m.\n";
}
// The outline of the track (page_data.h's R): degrees, and where lines begin.
function referenceOutline(){
  var p=REF.p,n=p.length/2,lat=new Float64Array(n),lon=new Float64Array(n),starts=new Uint8Array(n),a=0,o=0;
  for(var q=0;q<n;q++){a+=p[2*q];o+=p[2*q+1];lat[q]=a/1e7;lon[q]=o/1e7;}
  for(q=0;q<REF.g.length;q++)starts[REF.g[q]]=1;
  return {n:n,lat:lat,lon:lon,starts:starts};
}
// What the map must show: each compared fix's reference position, or, when
// no fix was compared, the whole track.
function referenceBounds(see,ol){
  var any=false;
  for(var i=0;i<RC.length;i++)if(RC[i]>=R_COMPARED){any=true;see(RLAT[RX[i]]/1e7,RLON[RX[i]]/1e7,0);}
  if(!any)for(var q=0;q<ol.n;q++)see(ol.lat[q],ol.lon[q],0);
}
var trackDrawn=0,joinsDrawn=0,joinLines=0,joinEnds=new Int32Array(0),cut=new Float64Array(4);
// The part of the segment from (x1,y1) to (x2,y2) inside the map of w by h
// pixels, into cut (Liang and Barsky's clipping); false when none is.
function clip(x1,y1,x2,y2,w,h){
  var t0=0,t1=1,dx=x2-x1,dy=y2-y1,ps=[-dx,dx,-dy,dy],qs=[x1,w-x1,y1,h-y1];
  for(var k=0;k<4;k++){var p=ps[k],q=qs[k];
    if(p===0){if(q<0)return false;continue;}
    var t=q/p;if(p<0){if(t>t1)return false;if(t>t0)t0=t;}else{if(t<t0)return false;if(t<t1)t1=t;}}
  cut[0]=x1+t0*dx;cut[1]=y1+t0*dy;cut[2]=x1+t1*dx;cut[3]=y1+t1*dy;return true;
}
// The track as a grey line, and each compared fix joined to its reference
// position by a thin dark one. Joins are clipped to the map, and of those
// that begin and end in the same two pixels one is drawn, so that a million
// fixes cost what their pixels do.
function drawReference(m,px,py,ol,w,h){
  trackDrawn=0;joinsDrawn=0;joinLines=0;
  m.strokeStyle="#9a9a9a";m.lineWidth=3;m.lineJoin="round";m.beginPath();
  for(var q=0;q<ol.n;q++){var x=px(ol.lon[q]),y=py(ol.lat[q]);if(ol.starts[q])m.moveTo(x,y);else m.lineTo(x,y);trackDrawn++;}
  m.stroke();
  if(joinEnds.length!==w*h)joinEnds=new Int32Array(w*h);else joinEnds.fill(0);
  m.strokeStyle="#333";m.lineWidth=1;m.beginPath();
  for(var i=0;i<RC.length;i++){if(RC[i]<R_COMPARED)continue;var f=FIX[i],r=RX[i];joinsDrawn++;
    if(!clip(px(FLON[f]/1e7),py(FLAT[f]/1e7),px(RLON[r]/1e7),py(RLAT[r]/1e7),w,h))continue;
    var from=Math.min(w-1,Math.round(cut[0]))+Math.min(h-1,Math.round(cut[1]))*w,
        to=1+Math.min(w-1,Math.round(cut[2]))+Math.min(h-1,Math.round(cut[3]))*w;
    if(joinEnds[from]===to)continue;
    joinEnds[from]=to;m.moveTo(cut[0],cut[1]);m.lineTo(cut[2],cut[3]);joinLines++;}
  m.stroke();
}
function referenceNote(ol){
  return " The grey line is the reference track, drawn with "+ol.n+" of its "+REF.points+
    " points (a point is kept where it lies at least "+(REF.cell*111320).toPrecision(2)+" m from the last one kept: "+
    (REF.cell>REF.base?"one pixel of this map at its largest zoom, doubled until no more than "+REF.most+" are kept":
     "one pixel of this map at its largest zoom")+"); a thin dark line joins each of the "+joinsDrawn+
    " compared fixes to its reference position.";
}

// ---- One colour and one shape for each meaning (Okabe and Ito's palette,
// which colour-blind readers tell apart).
var KIND=[["request","#0072B2","bar"],["answer (on the map: its fix and uncertainty)","#009E73","circle"],
  ["answer with a failure status","#D55E00","triangle"],["time-out: no answer in time","#000000","cross"],
  ["late or unsolicited answer: nobody got it","#CC79A7","diamond"],["event or error callback","#E69F00","square"],
  ["injected WiFi position (with its HEPE)","#56B4E9","plus"]];
function mark(g,k,x,y){
  var c=KIND[k][1],s=KIND[k][2];g.fillStyle=c;g.strokeStyle=c;g.lineWidth=2;g.beginPath();
  if(s==="bar")g.fillRect(x-1.25,y-8,2.5,16);
  else if(s==="circle"){g.arc(x,y,4,0,2*Math.PI);g.fill();}
  else if(s==="triangle"){g.moveTo(x,y-5);g.lineTo(x+5,y+4);g.lineTo(x-5,y+4);g.closePath();g.fill();}
  else if(s==="cross"){g.moveTo(x-4,y-4);g.lineTo(x+4,y+4);g.moveTo(x+4,y-4);g.lineTo(x-4,y+4);g.stroke();}
  else if(s==="diamond"){g.moveTo(x,y-5);g.lineTo(x+5,y);g.lineTo(x,y+5);g.lineTo(x-5,y);g.closePath();g.fill();}
  else if(s==="square")g.fillRect(x-4,y-4,8,8);
  else{g.lineWidth=2.5;g.moveTo(x-5,y);g.lineTo(x+5,y);g.moveTo(x,y-5);g.lineTo(x,y+5);g.stroke();}
}
var legend=$("legend");
KIND.forEach(function(kd,k){var s=el(legend,"span"),c=el(s,"canvas");c.width=14;c.height=18;mark(c.getContext("2d"),k,7,9);el(s,"span","",kd[0]);});

// ---- Header facts.
var facts=$("facts");
if(SS.length){
  var tab=el(facts,"table","facts"),hr=el(tab,"tr");
  ["process","library","format","started (UTC)","boot time","how","fix request setting in the header","cap","header at offset"]
    .forEach(function(h){el(hr,"th","",h);});
  SS.slice(0,20).forEach(function(s){
    var row=el(tab,"tr"),boot=BigInt(s.boot);
    [s.pid,s.lib,s.v,s.clk?new Date(Number(BigInt(s.wall)/1000000n)).toISOString():"not recorded",
     s.clk?cfix(Number(boot)/1e9,3)+" s":"not recorded",s.rot?"after a rotation":"from the first connect",settingText(s),
     s.cap+" bytes",s.off].forEach(function(v){el(row,"td","",String(v));});
  });
  if(SS.length>20)el(facts,"p","hint","… and "+(SS.length-20)+" more capture sessions.");
}else el(facts,"p","hint","The trace has no header card: no process, library or clocks are recorded.");
if(D.END)el(facts,"p","",D.END.n+" cards"+(D.END.d!==null?"; the trace stops at offset "+D.END.o+": "+D.END.d:", read to the end."));

// ---- Rows: one per caller thread (the first 64; the rest share one), then
// the answers nobody got and the callbacks.
var MAXROWS=64,rowOf=new Map(),rowName=[],rowCount=[],other=-1,clsRow=new Int32Array(K.length).fill(-1),ROW=new Int32Array(N);
for(i=0;i<N;i++){
  k=CLS[i];r=clsRow[k];
  if(r<0){
    var th=K[k][0],key=th===null?"none":th;r=rowOf.get(key);
    if(r===undefined){
      if(rowName.length<MAXROWS&&other<0){r=rowName.length;rowName.push(th===null?"no thread recorded":"thread "+th);rowCount.push(0);}
      else{if(other<0){other=rowName.length;rowName.push("other threads");rowCount.push(0);}r=other;}
      rowOf.set(key,r);
    }
    clsRow[k]=r;
  }
  ROW[i]=r;rowCount[r]++;
}
var THREADROWS=rowName.length,LATEROW=THREADROWS,CBROW=THREADROWS+1,NR=THREADROWS+2;
var rowLabel=rowName.map(function(n,r){return n+" ("+rowCount[r]+")";}).concat(["answers nobody got ("+NL+")","callbacks ("+NE+")"]);
var clsBad=new Uint8Array(K.length);for(k=0;k<K.length;k++)clsBad[k]=(K[k][1]&A_ANS)&&K[k][3]!==0?1:0;

// Tracks: each kind's marks in a row, by time.
function track(kind,n){return {k:kind,t:new Float64Array(n),i:new Int32Array(n),n:0};}
var TR=[];
(function(){
  var cnt=new Int32Array(THREADROWS*4);
  for(i=0;i<N;i++){r=ROW[i]*4;cnt[r]++;if(FL[i]&A_ANS)cnt[r+(clsBad[CLS[i]]?2:1)]++;else cnt[r+3]++;}
  for(r=0;r<THREADROWS;r++){TR.push([track(0,cnt[r*4]),track(1,cnt[r*4+1]),track(2,cnt[r*4+2]),track(3,cnt[r*4+3])]);}
  function put(tr,t,item){tr.t[tr.n]=t;tr.i[tr.n++]=item;}
  for(i=0;i<N;i++){
    var row=TR[ROW[i]];put(row[0],RQ[i],i);
    if(FL[i]&A_ANS)put(row[clsBad[CLS[i]]?2:1],RQ[i]+RT[i]/1e6,i);else put(row[3],RQ[i]+TOMS,i);
  }
  var late=track(4,NL),cb=track(5,NE);for(j=0;j<NL;j++)put(late,LT[j],j);for(j=0;j<NE;j++)put(cb,ET[j],j);
  TR.push([late],[cb]);
})();
var tmin=Infinity,tmax=-Infinity;
TR.forEach(function(row){row.forEach(function(tr){
  var t=tr.t,n=t.length,sorted=true;
  for(j=0;j<n;j++){if(t[j]<tmin)tmin=t[j];if(t[j]>tmax)tmax=t[j];if(j>0&&t[j]<t[j-1])sorted=false;}
  if(!sorted){
    var o=new Array(n);for(j=0;j<n;j++)o[j]=j;
    o.sort(function(a,b){return t[a]-t[b]||a-b;});
    var t2=new Float64Array(n),i2=new Int32Array(n);for(j=0;j<n;j++){t2[j]=t[o[j]];i2[j]=tr.i[o[j]];}
    tr.t=t2;tr.i=i2;
  }
});});
if(!(tmax>=tmin)){tmin=0;tmax=1;}

// ---- The timeline: zoom with the wheel, pan by dragging, hover a mark.
var tl=$("timeline"),wrap=$("tlwrap"),g=tl.getContext("2d"),tip=$("tip"),detail=$("detail");
var LW=160,RH=26,AX=46,PAD=14,BIN=4,MINSPAN=1e-3;
var pad=Math.max((tmax-tmin)*0.02,0.5),full0=tmin-pad,full1=tmax+pad,v0=full0,v1=full1,cssW=0,PW=0,focus=null;
var axisSession=-1;for(i=0;i<SS.length;i++)if(SS[i].clk){axisSession=i;break;}
var UTC0=axisSession>=0?Number(BigInt(SS[axisSession].wall)-BigInt(SS[axisSession].boot)+START)/1e6:null;
var BOOT0=Number(START)/1e6;
function layout(){
  cssW=Math.max(640,wrap.clientWidth);PW=cssW-LW-PAD;
  var h=NR*RH+AX,dpr=window.devicePixelRatio||1;
  tl.width=Math.round(cssW*dpr);tl.height=Math.round(h*dpr);tl.style.width=cssW+"px";tl.style.height=h+"px";
  g.setTransform(dpr,0,0,dpr,0,0);
}
function X(t){return LW+(t-v0)/(v1-v0)*PW;}
function lower(a,x){var lo=0,hi=a.length;while(lo<hi){var m=(lo+hi)>>>1;if(a[m]<x)lo=m+1;else hi=m;}return lo;}
function upper(a,x){var lo=0,hi=a.length;while(lo<hi){var m=(lo+hi)>>>1;if(a[m]<=x)lo=m+1;else hi=m;}return lo;}
var STEPS=[1e-3,2e-3,5e-3,1e-2,2e-2,5e-2,.1,.2,.5,1,2,5,10,20,50,100,200,500,1e3,2e3,5e3,1e4,15e3,3e4,6e4,12e4,3e5,6e5,
  9e5,18e5,36e5,72e5,108e5,216e5,432e5,864e5];
function ticks(){
  var span=v1-v0,want=PW/120,st=0;
  for(j=0;j<STEPS.length;j++)if(span/STEPS[j]<=want){st=STEPS[j];break;}
  if(!st)st=Math.pow(10,Math.ceil(Math.log10(span/want)));
  var base=UTC0!==null?UTC0:BOOT0,first=Math.ceil((v0+base)/st),list=[];
  for(j=0;j<200;j++){var u=(first+j)*st;if(u-base>v1)break;list.push(u);}
  return {st:st,base:base,list:list};
}
function pad2(n,w){return String(n).padStart(w||2,"0");}
function tickLabel(u,st){
  if(UTC0===null){var dec=st>=1000?0:st>=1?3:6;return (u/1000).toFixed(dec)+" s";}
  var d=new Date(Math.floor(u)),t=pad2(d.getUTCHours())+":"+pad2(d.getUTCMinutes())+":"+pad2(d.getUTCSeconds());
  if(st<1000)t+="."+pad2(d.getUTCMilliseconds(),3);
  if(st<1)t+=pad2(Math.round((u-Math.floor(u))*1000)%1000,3);
  return t;
}
function utcText(t){
  if(UTC0===null)return "";
  var u=UTC0+t,f=Math.floor(u),iso=new Date(f).toISOString();
  return "UTC "+iso.slice(0,-1)+pad2(Math.min(999,Math.round((u-f)*1000)),3)+"Z · ";
}
var bc=new Int32Array(0),br=new Int32Array(0),drawnCount=[0,0,0,0,0,0];
function drawTrack(tr,y){
  var t=tr.t,a=lower(t,v0),b=upper(t,v1),nb=Math.ceil(PW/BIN)+1,sc=PW/(v1-v0)/BIN;
  if(bc.length<nb){bc=new Int32Array(nb);br=new Int32Array(nb);}
  bc.fill(0,0,nb);
  for(var q=a;q<b;q++){var n=Math.floor((t[q]-v0)*sc);if(n<0)n=0;else if(n>=nb)n=nb-1;if(bc[n]++===0)br[n]=q;}
  for(n=0;n<nb;n++)if(bc[n]>0)mark(g,tr.k,X(t[br[n]]),y);
  drawnCount[tr.k]+=b-a;
  return b-a;
}
function drawSpans(tr,y){
  var t=tr.t,a=lower(t,v0-TOMS),b=upper(t,v1);
  if(b-a>PW/4)return;
  g.strokeStyle="#b9b9b9";g.lineWidth=2;g.beginPath();
  for(var q=a;q<b;q++){var c=tr.i[q],end=FL[c]&A_ANS?RQ[c]+RT[c]/1e6:RQ[c]+TOMS;g.moveTo(X(t[q]),y);g.lineTo(X(end),y);}
  g.stroke();
}
function markTime(f){return f.k===0?RQ[f.i]:f.k===4?LT[f.i]:ET[f.i];}
function markRow(f){return f.k===0?ROW[f.i]:f.k===4?LATEROW:CBROW;}
function draw(){
  layout();
  var h=NR*RH;g.clearRect(0,0,cssW,h+AX);drawnCount=[0,0,0,0,0,0];
  g.font="11px system-ui,sans-serif";g.textBaseline="middle";
  for(r=0;r<NR;r++){
    if(r%2){g.fillStyle="#f3f3f3";g.fillRect(0,r*RH,cssW,RH);}
    g.fillStyle="#333";g.fillText(rowLabel[r],4,r*RH+RH/2,LW-10);
  }
  var tk=ticks();
  g.strokeStyle="#e2e2e2";g.lineWidth=1;g.beginPath();
  tk.list.forEach(function(u){var x=Math.round(X(u-tk.base))+0.5;g.moveTo(x,0);g.lineTo(x,h);});g.stroke();
  g.save();g.beginPath();g.rect(LW-6,0,PW+12,h);g.clip();
  for(r=0;r<NR;r++){
    var y=r*RH+RH/2,row=TR[r];
    if(r<THREADROWS)drawSpans(row[0],y);
    for(j=0;j<row.length;j++)drawTrack(row[j],y);
  }
  if(focus){
    var fx=X(markTime(focus)),fy=markRow(focus)*RH+RH/2;
    g.strokeStyle="#000";g.lineWidth=1.5;g.beginPath();g.arc(fx,fy,9,0,2*Math.PI);g.stroke();
    tl.dataset.focusX=fx.toFixed(1);tl.dataset.focusY=fy.toFixed(1);
  }
  g.restore();
  g.strokeStyle="#888";g.beginPath();g.moveTo(LW,h+0.5);g.lineTo(LW+PW,h+0.5);g.stroke();
  g.fillStyle="#333";g.textBaseline="top";
  tk.list.forEach(function(u){var x=X(u-tk.base),s=tickLabel(u,tk.st),w=g.measureText(s).width;
    if(x-w/2>=LW-20&&x+w/2<=cssW)g.fillText(s,x-w/2,h+6);});
  var first=tk.list.length?tk.list[0]:v0+tk.base;
  g.fillText(UTC0!==null?"UTC, "+new Date(Math.floor(first)).toISOString().slice(0,10):"boot time",4,h+6,LW-10);
  g.fillStyle="#666";g.fillText(UTC0!==null?"(hover: boot time)":"",4,h+22,LW-10);
  tl.dataset.viewStart=String(v0);tl.dataset.viewEnd=String(v1);
  tl.dataset.visited=String(drawnCount.reduce(function(a,b){return a+b;},0));tl.dataset.drawnView=v0+" "+v1;
}
var pending=false;
function redraw(){if(!pending){pending=true;requestAnimationFrame(function(){pending=false;draw();});}}
function setView(a,b){var s=Math.min(Math.max(b-a,MINSPAN),(full1-full0)*4);v0=(a+b)/2-s/2;v1=v0+s;
  tl.dataset.viewStart=String(v0);tl.dataset.viewEnd=String(v1);}
function textOf(f){
  var t=f.k===0?explainCall(f.i):f.k===4?explainLate(f.i):callbackText(f.i);
  return t.replace(/\n+$/,"");
}
function pick(mx,my){
  var row=Math.floor(my/RH);if(row<0||row>=NR||mx<LW-8||mx>LW+PW+8)return null;
  var t=v0+(mx-LW)/PW*(v1-v0),best=null,bd=7;
  TR[row].forEach(function(tr){var q=lower(tr.t,t);
    for(var z=q-1;z<=q;z++){if(z<0||z>=tr.t.length)continue;var dx=Math.abs(X(tr.t[z])-mx);
      if(dx<bd){bd=dx;best={k:tr.k<4?0:tr.k,i:tr.i[z]};}}});
  return best;
}
function showTip(text,cx,cy){
  tip.textContent=text;tip.style.display="block";
  var w=tip.offsetWidth,h=tip.offsetHeight,x=cx+14,y=cy+14;
  if(x+w>window.innerWidth-4)x=Math.max(4,cx-w-14);if(y+h>window.innerHeight-4)y=Math.max(4,cy-h-14);
  tip.style.left=x+"px";tip.style.top=y+"px";
}
function hideTip(){tip.style.display="none";}
var drag=null;
tl.addEventListener("mousedown",function(ev){drag={x:ev.clientX,a:v0,b:v1,moved:false};ev.preventDefault();});
window.addEventListener("mouseup",function(ev){
  if(drag&&!drag.moved){var rc=tl.getBoundingClientRect(),f=pick(ev.clientX-rc.left,ev.clientY-rc.top);if(f)select(f,false);}
  drag=null;});
tl.addEventListener("mousemove",function(ev){
  var rc=tl.getBoundingClientRect(),mx=ev.clientX-rc.left,my=ev.clientY-rc.top;
  if(drag&&(drag.moved||Math.abs(ev.clientX-drag.x)>3)){
    drag.moved=true;var s=(ev.clientX-drag.x)/PW*(drag.b-drag.a);setView(drag.a-s,drag.b-s);hideTip();redraw();return;}
  var t=v0+(mx-LW)/PW*(v1-v0);
  $("cursor").textContent=mx>=LW&&mx<=LW+PW?utcText(t)+"boot "+((BOOT0+t)/1000).toFixed(6)+" s":"";
  var f=pick(mx,my);if(f)showTip(textOf(f),ev.clientX,ev.clientY);else hideTip();
});
tl.addEventListener("mouseleave",function(){hideTip();$("cursor").textContent="";});
tl.addEventListener("wheel",function(ev){
  ev.preventDefault();
  var rc=tl.getBoundingClientRect(),t=v0+(ev.clientX-rc.left-LW)/PW*(v1-v0);
  var dy=ev.deltaY*(ev.deltaMode===1?16:ev.deltaMode===2?400:1),f=Math.exp(dy*0.002),a=(t-v0)/(v1-v0),s=(v1-v0)*f;
  setView(t-a*s,t-a*s+s);hideTip();redraw();
},{passive:false});
$("reset").addEventListener("click",function(){setView(full0,full1);v0=full0;v1=full1;redraw();});
window.addEventListener("resize",redraw);

// Selecting a mark (from the timeline or the table) keeps its text below
// the timeline and zooms to it.
detail.textContent="Click a mark, or a row of the table, to keep its call's text here.";detail.className="hint";
function select(f,zoom){
  focus=f;detail.textContent=textOf(f);detail.className="";
  if(zoom){
    var t=markTime(f),dur=f.k===0?(FL[f.i]&A_ANS&&!(FL[f.i]&A_TO)?RT[f.i]/1e6:TOMS):20,s=Math.max(dur*3,1);
    setView(t-s/3,t-s/3+s);
  }
  draw();
}

// ---- The table of calls and late answers, in time order, filtered; only
// its visible rows are in the document.
var order=new Array(N+NL);for(i=0;i<N;i++)order[i]=i;for(j=0;j<NL;j++)order[N+j]=-1-j;
function entryTime(e){return e>=0?RQ[e]:LT[-1-e];}
order.sort(function(a,b){return entryTime(a)-entryTime(b)||a-b;});
var clsFail=new Uint8Array(K.length);
for(k=0;k<K.length;k++){var kf=K[k][1];
  clsFail[k]=!(kf&A_TO)&&((kf&A_ANS)&&K[k][3]!==0||(kf&A_SENDF)||(kf&A_CODE)&&K[k][6]!==0)?1:0;}
var FILTERS=[["All",function(e){return true;}],["Failures",function(e){return e>=0&&clsFail[CLS[e]]===1;}],
  ["Time-outs",function(e){return e>=0&&(FL[e]&A_TO)!==0;}],["Late answers",function(e){return e<0;}]];
var lists=FILTERS.map(function(fl,n){if(n===0)return order;var out=[];for(j=0;j<order.length;j++)if(fl[1](order[j]))out.push(order[j]);return out;});
var list=order,tb=$("tbody"),space=$("tspace"),RHT=22,MAXH=8e6,pool=[],selected=null;
var head=el($("thead"),"div","row");
["call","thread","request","boot time","UTC","round trip","status","result","code to Java"].forEach(function(h){el(head,"span","",h);});
function cells(e){
  if(e<0){var j=-1-e,ns=lateNs(j);
    return [LFOR[j]?"after "+LFOR[j]:"—",LTH[j]===LTH[j]?LTH[j]:"—","late answer "+LID[j],cfix(Number(ns)/1e9,3)+" s",
      wallText(D.BS[LCHK[j]],ns)||"—","—",LST[j],"nobody got it","—"];}
  var c=K[CLS[e]],f=c[1],rq=reqNs(e);
  return [CALL[e],c[0]===null?"—":c[0],word(c[7])+" "+c[2],cfix(Number(rq)/1e9,3)+" s",wallText(D.BS[CHK[e]],rq)||"—",
    f&A_ANS?cfix(RT[e]/1e6,1)+" ms":"—",f&A_ANS?c[3]:"—",
    f&A_OUT?word(c[4]):f&A_TO?"timed out":f&A_ANS?"answered":"—",f&A_CODE?c[6]:"—"];
}
function renderRows(){
  var n=list.length,vh=tb.clientHeight,rows=Math.min(n,Math.ceil(vh/RHT)+1),scaled=n*RHT>MAXH,top=tb.scrollTop;
  var first=scaled?Math.round(top/Math.max(1,space.offsetHeight-vh)*Math.max(0,n-rows)):Math.floor(top/RHT);
  first=Math.max(0,Math.min(first,n-rows));
  while(pool.length<rows){var d=el(tb,"div","row");for(j=0;j<9;j++)el(d,"span");d.addEventListener("click",rowClick);pool.push(d);}
  for(j=0;j<pool.length;j++){
    var d2=pool[j];if(j>=rows){d2.style.display="none";continue;}
    var e=list[first+j],cs=cells(e);d2.style.display="";
    d2.style.top=(scaled?top+j*RHT-(top%RHT):(first+j)*RHT)+"px";d2.dataset.entry=String(e);
    d2.dataset.call=e>=0?String(CALL[e]):"";d2.className="row"+(selected===e?" sel":"");
    for(k=0;k<9;k++)d2.childNodes[k].textContent=String(cs[k]);
  }
  $("table").dataset.rows=String(n);
}
function rowClick(ev){
  var e=Number(ev.currentTarget.dataset.entry);selected=e;renderRows();
  select(e>=0?{k:0,i:e}:{k:4,i:-1-e},true);
  wrap.scrollIntoView({block:"center"});
}
var buttons=[];
FILTERS.forEach(function(fl,n){
  var b=el($("filters"),"button",n===0?"on":"",fl[0]+" ("+lists[n].length+")");b.type="button";b.dataset.filter=fl[0];
  b.addEventListener("click",function(){buttons.forEach(function(o){o.className="";});b.className="on";list=lists[n];
    space.style.height=Math.min(list.length*RHT,MAXH)+"px";tb.scrollTop=0;renderRows();});
  buttons.push(b);
});
space.style.height=Math.min(list.length*RHT,MAXH)+"px";
tb.addEventListener("scroll",renderRows);

// ---- Round trips: logarithmic bins, logarithmic counts.
var hist=$("histogram"),nAns=0,lo=Infinity,hi=0;
for(i=0;i<N;i++)if(FL[i]&A_ANS){var ms=RT[i]/1e6;nAns++;if(ms>0&&ms<lo)lo=ms;if(ms>hi)hi=ms;}
var bars=0;
(function(){
  var HW=Math.max(640,Math.min(1100,wrap.clientWidth)),HH=210,L=56,B=176,NS="http://www.w3.org/2000/svg";
  function sv(p,n,a,c,t){var e=doc.createElementNS(NS,n);for(var q in a)e.setAttribute(q,a[q]);if(c)e.setAttribute("class",c);
    if(t!==undefined)e.textContent=t;p.appendChild(e);return e;}
  var svg=sv(hist,"svg",{width:HW,height:HH,viewBox:"0 0 "+HW+" "+HH});
  if(nAns===0){sv(svg,"text",{x:L,y:40},"lbl","no answered call");return;}
  if(!(lo<Infinity)){lo=hi>0?hi:1;}
  var l0=Math.floor(Math.log10(lo)),l1=Math.max(Math.ceil(Math.log10(hi>0?hi:lo)),l0+1),per=5,nb=(l1-l0)*per;
  var counts=new Float64Array(nb),most=0;
  for(i=0;i<N;i++)if(FL[i]&A_ANS){var ms=RT[i]/1e6,b=ms>0?Math.floor((Math.log10(ms)-l0)*per):0;
    if(b<0)b=0;if(b>=nb)b=nb-1;counts[b]++;}
  for(b=0;b<nb;b++)if(counts[b]>most)most=counts[b];
  var bw=(HW-L-16)/nb,top=Math.log10(1+most);
  function xOf(lg){return L+(lg-l0)*per*bw;}
  for(var b=0;b<nb;b++){if(!counts[b])continue;bars++;var hgt=Math.max(1,150*Math.log10(1+counts[b])/top);
    var rc=sv(svg,"rect",{x:L+b*bw+1,y:B-hgt,width:Math.max(1,bw-2),height:hgt,fill:"#0072B2"});
    sv(rc,"title",{},"",counts[b]+" round trips of "+Math.pow(10,l0+b/per).toPrecision(3)+" to "+Math.pow(10,l0+(b+1)/per).toPrecision(3)+" ms");}
  sv(svg,"line",{x1:L,x2:HW-16,y1:B+0.5,y2:B+0.5,stroke:"#888"});
  for(var p=l0;p<=l1;p++){var x=xOf(p),v=Math.pow(10,p);sv(svg,"line",{x1:x,x2:x,y1:B,y2:B+5,stroke:"#888"});
    var lb=v>=1000?(v/1000)+" s":v+" ms";sv(svg,"text",{x:Math.min(x-14,HW-8-6*lb.length),y:B+18},"lbl",lb);}
  for(var c=1;c<=most;c*=10){var y=B-150*Math.log10(1+c)/top;sv(svg,"line",{x1:L-4,x2:L,y1:y,y2:y,stroke:"#888"});
    sv(svg,"text",{x:6,y:y+4},"lbl",String(c));}
  if(Math.log10(TOMS)>=l0&&Math.log10(TOMS)<=l1){var tx=xOf(Math.log10(TOMS)),right=tx>HW-80;
    sv(svg,"line",{x1:tx,x2:tx,y1:18,y2:B,stroke:"#000","stroke-dasharray":"4 3"});
    sv(svg,"text",{x:right?tx-50:tx+4,y:28},"lbl","time-out");}
  sv(svg,"text",{x:L,y:12},"lbl",nAns+" answered calls; round trip (logarithmic), calls per bin (logarithmic)");
})();

// ---- Positions: fixes with their uncertainty, injected positions with
// their HEPE, on a latitude/longitude grid with a scale bar; the wheel
// zooms, a drag pans, the button resets.
var fixesDrawn=0,injectionsDrawn=0;
(function(){
  var mp=$("map"),MW=Math.max(640,Math.min(1100,$("mapwrap").clientWidth)),MH=540,dpr=window.devicePixelRatio||1;
  mp.width=Math.round(MW*dpr);mp.height=Math.round(MH*dpr);mp.style.width=MW+"px";mp.style.height=MH+"px";
  var m=mp.getContext("2d");m.setTransform(dpr,0,0,dpr,0,0);
  var a=Infinity,b=-Infinity,c=Infinity,d=-Infinity,rmax=0,any=false;
  function see(lat,lon,rad){any=true;if(lat<a)a=lat;if(lat>b)b=lat;if(lon<c)c=lon;if(lon>d)d=lon;if(rad>rmax&&rad<2000)rmax=rad;}
  for(i=0;i<N;i++){if(FIX[i]>=0)see(FLAT[FIX[i]]/1e7,FLON[FIX[i]]/1e7,FUNC[FIX[i]]);
    if(INJ[i]>=0&&(FL[i]&A_INJP)){var q=D.injs[INJ[i]];see(parseFloat(q[0]),parseFloat(q[1]),q[2]);}}
  var outline=REF?referenceOutline():null;
  if(REF)referenceBounds(see,outline);
  if(!any){$("mapnote").textContent="No fix with a valid position and no injected position in this trace.";return;}
  var lat0=(a+b)/2,lon0=(c+d)/2,kx=Math.cos(lat0*Math.PI/180)||1e-6,rp=2.2*rmax/111320;
  // The largest zoom shows 0.002 degrees of latitude in MH-50 pixels
  // (track_outline.h thins the reference track to its pixel).
  var SMAX=(MH-50)/0.002,s0=Math.min((MW-50)/Math.max((d-c)*kx+rp,0.002),(MH-50)/Math.max(b-a+rp,0.002));
  var view={lat:lat0,lon:lon0,s:s0},s=s0;
  function px(lon){return MW/2+(lon-view.lon)*kx*s;}function py(lat){return MH/2-(lat-view.lat)*s;}
  function step(span,want){var raw=span/want,p=Math.pow(10,Math.floor(Math.log10(raw))),n=raw/p;return (n<=1?1:n<=2?2:n<=5?5:10)*p;}
  var occupied=new Uint8Array(MW*MH),rep=new Int32Array(MW*MH),rings=new Set(),MAXRINGS=5000,ringsSkipped=0;
  function place(x,y,call){var ix=Math.round(x),iy=Math.round(y);if(ix<0||iy<0||ix>=MW||iy>=MH)return false;
    rep[iy*MW+ix]=call;if(occupied[iy*MW+ix])return false;occupied[iy*MW+ix]=1;return true;}
  function drawMap(){
    s=view.s;m.clearRect(0,0,MW,MH);occupied.fill(0);rep.fill(-1);rings.clear();ringsSkipped=0;fixesDrawn=0;injectionsDrawn=0;
    var lat1=view.lat,lon1=view.lon;
    m.font="11px system-ui,sans-serif";m.textBaseline="middle";
    var sl=step(MH/s,6),so=step(MW/(s*kx),8),dl=Math.max(0,-Math.floor(Math.log10(sl))),dn=Math.max(0,-Math.floor(Math.log10(so)));
    m.strokeStyle="#e0e0e0";m.fillStyle="#777";m.lineWidth=1;
    for(var la=Math.ceil((lat1-MH/2/s)/sl)*sl;la<=lat1+MH/2/s;la+=sl){var y=Math.round(py(la))+0.5;
      m.beginPath();m.moveTo(0,y);m.lineTo(MW,y);m.stroke();m.fillText(Math.abs(la).toFixed(dl)+"° "+(la<0?"S":"N"),4,y-7);}
    for(var lo=Math.ceil((lon1-MW/2/(s*kx))/so)*so;lo<=lon1+MW/2/(s*kx);lo+=so){var x=Math.round(px(lo))+0.5;
      m.beginPath();m.moveTo(x,0);m.lineTo(x,MH);m.stroke();m.fillText(Math.abs(lo).toFixed(dn)+"° "+(lo<0?"W":"E"),x+3,MH-10);}
    if(REF)drawReference(m,px,py,outline,MW,MH);
    m.lineWidth=1;
    for(i=0;i<N;i++){var x0=FIX[i];if(x0<0)continue;
      var fx=px(FLON[x0]/1e7),fy=py(FLAT[x0]/1e7),u=FUNC[x0];fixesDrawn++;
      if(u>0&&u<1e7){var rr=Math.max(1,u/111320*s),key=Math.round(fx)+","+Math.round(fy)+","+Math.round(rr);
        if(!rings.has(key)){if(rings.size<MAXRINGS){rings.add(key);m.strokeStyle="rgba(0,158,115,.55)";m.fillStyle="rgba(0,158,115,.08)";
          m.beginPath();m.arc(fx,fy,rr,0,2*Math.PI);m.fill();m.stroke();}else ringsSkipped++;}}
      if(place(fx,fy,i))mark(m,1,fx,fy);}
    for(i=0;i<N;i++){if(INJ[i]<0||!(FL[i]&A_INJP))continue;var q=D.injs[INJ[i]],ix=px(parseFloat(q[1])),iy=py(parseFloat(q[0]));
      injectionsDrawn++;m.strokeStyle="#56B4E9";m.setLineDash([4,3]);m.beginPath();m.arc(ix,iy,Math.max(2,q[2]/111320*s),0,2*Math.PI);
      m.stroke();m.setLineDash([]);place(ix,iy,i);mark(m,6,ix,iy);}
    // The bar: the longest 1, 2 or 5 times a power of ten within a fifth of the map.
    var mpp=111320/s,want=MW/5*mpp,p10=Math.pow(10,Math.floor(Math.log10(want))),
        len=(want>=5*p10?5:want>=2*p10?2:1)*p10,bl=len/mpp;
    m.fillStyle="rgba(255,255,255,.85)";m.fillRect(MW-bl-34,MH-58,bl+24,30);m.fillStyle="#222";m.fillRect(MW-bl-22,MH-38,bl,4);
    m.fillText(len>=1000?(len/1000)+" km":len+" m",MW-bl-22,MH-48);
    $("mapnote").textContent=fixesDrawn+" fixes with a valid position, "+injectionsDrawn+" injected positions"+
      (ringsSkipped?"; uncertainty circles drawn for the first "+MAXRINGS+" distinct ones":"")+"."+
      (REF?referenceNote(outline):"")+" Hover a mark for its call.";
    mp.dataset.view=JSON.stringify({lat:view.lat,lon:view.lon,s:s,kx:kx,w:MW,h:MH});
    if(REF)mp.dataset.joinLines=String(joinLines);
  }
  drawMap();
  var mapPending=false,mapDrag=null;
  function redrawMap(){if(!mapPending){mapPending=true;requestAnimationFrame(function(){mapPending=false;drawMap();});}}
  var bar=doc.createElement("div");bar.className="bar";$("mapwrap").parentNode.insertBefore(bar,$("mapwrap"));
  var reset=el(bar,"button","","Reset map");reset.type="button";reset.id="mapreset";
  el(bar,"span","hint","Wheel: zoom, drag: pan.");
  reset.addEventListener("click",function(){view={lat:lat0,lon:lon0,s:s0};drawMap();});
  mp.addEventListener("wheel",function(ev){
    ev.preventDefault();
    var rc=mp.getBoundingClientRect(),mx=ev.clientX-rc.left-MW/2,my=ev.clientY-rc.top-MH/2;
    var dy=ev.deltaY*(ev.deltaMode===1?16:ev.deltaMode===2?400:1),ns=Math.min(Math.max(view.s*Math.exp(-dy*0.002),s0/4),Math.max(SMAX,s0));
    // The point under the pointer stays where it is.
    view={lat:view.lat-my/view.s+my/ns,lon:view.lon+mx/(kx*view.s)-mx/(kx*ns),s:ns};hideTip();redrawMap();
  },{passive:false});
  mp.addEventListener("mousedown",function(ev){mapDrag={x:ev.clientX,y:ev.clientY,lat:view.lat,lon:view.lon};ev.preventDefault();});
  window.addEventListener("mouseup",function(){mapDrag=null;});
  mp.addEventListener("mousemove",function(ev){
    if(mapDrag){view={lat:mapDrag.lat+(ev.clientY-mapDrag.y)/view.s,lon:mapDrag.lon-(ev.clientX-mapDrag.x)/(kx*view.s),s:view.s};
      hideTip();redrawMap();return;}
    var rc=mp.getBoundingClientRect(),mx=Math.round(ev.clientX-rc.left),my=Math.round(ev.clientY-rc.top),best=-1,bd=99;
    for(var yy=my-5;yy<=my+5;yy++)for(var xx=mx-5;xx<=mx+5;xx++){if(xx<0||yy<0||xx>=MW||yy>=MH)continue;var v=rep[yy*MW+xx];
      if(v>=0){var dd=(xx-mx)*(xx-mx)+(yy-my)*(yy-my);if(dd<bd){bd=dd;best=v;}}}
    if(best>=0)showTip(textOf({k:0,i:best}),ev.clientX,ev.clientY);else hideTip();});
  mp.addEventListener("mouseleave",hideTip);
})();

// ---- The drive test: the report of --reference as the tool prints it, the
// error's cumulative distribution with its 50, 68 and 95 % marks, and the
// error over the reported uncertainty with the line at 1.
var cdfPoints=0,ratioFixes=0,ratioWithin=0,ratioLeft=0,percentiles={};
if(REF)(function(){
  var NS="http://www.w3.org/2000/svg",W=Math.max(640,Math.min(1100,wrap.clientWidth)),H=262,L=56,B=224,T=44;
  function sv(p,n,a,c,t){var e=doc.createElementNS(NS,n);for(var q in a)e.setAttribute(q,a[q]);if(c)e.setAttribute("class",c);
    if(t!==undefined)e.textContent=t;p.appendChild(e);return e;}
  function nice(v){var p=Math.pow(10,Math.floor(Math.log10(v))),n=v/p;return (n<=1?1:n<=2?2:n<=5?5:10)*p;}
  var lines=REF.report.split("\n");
  function reportLine(start){for(var q=0;q<lines.length;q++)if(lines[q].indexOf(start)===0)return lines[q];return null;}
  var box=el(doc.body,"div");box.id="reference";
  el(box,"h2","","Against the reference track");
  el(box,"pre","",REF.report.replace(/\n$/,"")).id="refreport";
  var n=RERR.length,E=new Float64Array(n),NR2=0,RATIO=new Float64Array(n),WITHIN=new Uint8Array(n);
  for(var i=0,e0=0;i<RC.length;i++){if(RC[i]<R_COMPARED)continue;var x=RX[i];E[e0++]=RERR[x];
    if(RC[i]&R_UNC){RATIO[NR2]=RERR[x]/FUNC[FIX[i]];WITHIN[NR2++]=RC[i]&R_WITHIN;}}
  E.sort();

  el(box,"h2","","Error: cumulative distribution");
  var cdf=sv(el(box,"div"),"svg",{width:W,height:H,viewBox:"0 0 "+W+" "+H});cdf.id="cdf";
  if(n===0){sv(cdf,"text",{x:L,y:40},"lbl","no fix was compared with the track");}
  else{
    // Nearest rank, as the report: the smallest error that P % of the
    // compared fixes do not exceed.
    function at(pc){var rank=Math.ceil(pc/100*n);return E[Math.min(rank<1?0:rank-1,n-1)];}
    var top=E[n-1]>0?E[n-1]:1,step=nice(top/8),xmax=Math.ceil(top/step)*step,PW2=W-L-20;
    function xOf(v){return L+v/xmax*PW2;}function yOf(s){return B-s*(B-T);}
    sv(cdf,"line",{x1:L,x2:L+PW2,y1:B+0.5,y2:B+0.5,stroke:"#888"});sv(cdf,"line",{x1:L-0.5,x2:L-0.5,y1:T,y2:B,stroke:"#888"});
    for(var v=0;v<=xmax+step/2;v+=step){var tx=xOf(v);sv(cdf,"line",{x1:tx,x2:tx,y1:B,y2:B+5,stroke:"#888"});
      sv(cdf,"text",{x:tx-8,y:B+18},"lbl",+v.toPrecision(6)+(v===0?"":" m"));}
    for(var s4=0;s4<=4;s4++){var ty=yOf(s4/4);sv(cdf,"line",{x1:L-4,x2:L,y1:ty,y2:ty,stroke:"#888"});
      sv(cdf,"text",{x:14,y:ty+4},"lbl",(25*s4)+" %");}
    // The curve steps up at each error; within one pixel column only the
    // column's last step is drawn.
    var d="M"+L+" "+B,col=-Infinity;
    for(var k=0;k<n;k++){var c2=Math.floor(xOf(E[k]));
      if(c2!==col){if(k>0)d+="V"+yOf(k/n).toFixed(1);d+="H"+c2;col=c2;}cdfPoints++;}
    d+="V"+yOf(1).toFixed(1)+"H"+(L+PW2);
    sv(cdf,"path",{d:d,fill:"none",stroke:"#0072B2","stroke-width":2});
    // The labels right of the 95 % mark, where the curve runs above them.
    var lx=xOf(at(95))+16;
    [50,68,95].forEach(function(pc){var e=at(pc),mx=xOf(e),my=yOf(pc/100);
      percentiles["p"+pc]=cfix(e,1);
      sv(cdf,"path",{d:"M"+mx+" "+B+"V"+my+"H"+L,fill:"none",stroke:"#000","stroke-dasharray":"4 3"});
      sv(cdf,"circle",{cx:mx,cy:my,r:3.5,fill:"#000"});
      sv(cdf,"text",{x:lx,y:my+(pc===95?16:4)},"lbl",pc+" %: "+cfix(e,1)+" m");});
    percentiles.max=cfix(E[n-1],1);
    sv(cdf,"text",{x:L,y:14},"lbl",(reportLine("horizontal error:")||"")+" ("+n+" compared fixes)");
  }

  el(box,"h2","","Error over the reported uncertainty");
  var rs=sv(el(box,"div"),"svg",{width:W,height:H,viewBox:"0 0 "+W+" "+H});rs.id="ratio";
  if(NR2===0){sv(rs,"text",{x:L,y:40},"lbl",n?"no compared fix reports a valid uncertainty":"no fix was compared with the track");}
  else{
    // Bins of a tenth up to 3, then one for the rest; a fix's own verdict
    // (the tool's error <= uncertainty) puts it on its side of the line at 1.
    var NB=31,counts=new Float64Array(NB),most=0,bw=(W-L-20)/NB;
    for(var j2=0;j2<NR2;j2++){var r0=RATIO[j2],b=r0>0?Math.ceil(r0*10)-1:0;
      if(WITHIN[j2]){if(!(b<=9))b=9;if(b<0)b=0;ratioWithin++;}else if(!(r0>=0)||!(b<NB-1))b=NB-1;else if(b<10)b=10;
      counts[b]++;ratioFixes++;}
    for(var b=0;b<NB;b++){if(counts[b]>most)most=counts[b];if(b<10)ratioLeft+=counts[b];}
    for(b=0;b<NB;b++){if(!counts[b])continue;var hgt=Math.max(1,(B-T-8)*counts[b]/most);
      var rc=sv(rs,"rect",{x:L+b*bw+1,y:B-hgt,width:Math.max(1,bw-2),height:hgt,fill:"#0072B2"});
      sv(rc,"title",{},"",counts[b]+(b<NB-1?" fixes with an error of "+(b/10).toFixed(1)+" to "+((b+1)/10).toFixed(1):
        " fixes with an error above 3")+" times the reported uncertainty");}
    sv(rs,"line",{x1:L,x2:W-20,y1:B+0.5,y2:B+0.5,stroke:"#888"});
    for(var t5=0;t5<=6;t5++){var lx=L+t5*5*bw;sv(rs,"line",{x1:lx,x2:lx,y1:B,y2:B+5,stroke:"#888"});
      sv(rs,"text",{x:lx-6,y:B+18},"lbl",String(t5/2));}
    sv(rs,"text",{x:L+(NB-0.5)*bw-8,y:B+18},"lbl","> 3");
    var one=L+10*bw;sv(rs,"line",{x1:one,x2:one,y1:T-6,y2:B,stroke:"#000","stroke-dasharray":"4 3"});
    sv(rs,"text",{x:L,y:32},"lbl","Left of the dashed line at 1: "+ratioWithin+" of "+ratioFixes+
      " fixes within their reported uncertainty ("+(100*ratioWithin/ratioFixes).toFixed(1)+" %); an honest 68 % radius holds 68 %");
    var mh=B-(B-T-8);sv(rs,"line",{x1:L-4,x2:L,y1:mh,y2:mh,stroke:"#888"});sv(rs,"text",{x:14,y:mh+4},"lbl",String(most));
    sv(rs,"line",{x1:L-0.5,x2:L-0.5,y1:T-6,y2:B,stroke:"#888"});
    sv(rs,"text",{x:L,y:14},"lbl",reportLine("within the reported uncertainty:")||"");
  }
})();

// ---- Counts, for the reader and for the test in a headless browser.
draw();
renderRows();
var failures=lists[1].length;
function some(n,one,many){return n+" "+(n===1?one:many);}
$("counts").textContent=some(N,"call","calls")+" on "+some(THREADROWS,"thread","threads")+": "+nAns+" answered ("+
  drawnCount[2]+" with a failure status), "+(N-nAns)+" without an answer; "+some(failures,"failure","failures")+", "+
  some(lists[2].length,"time-out","time-outs")+"; "+some(NL,"answer","answers")+" nobody got; "+
  some(NE,"callback","callbacks")+".";
ds.requests=String(drawnCount[0]);ds.answers=String(drawnCount[1]+drawnCount[2]);ds.timeouts=String(drawnCount[3]);
ds.late=String(drawnCount[4]);ds.callbacks=String(drawnCount[5]);ds.fixes=String(fixesDrawn);ds.injections=String(injectionsDrawn);
ds.bars=String(bars);ds.failures=String(failures);ds.rows=String(THREADROWS);
if(REF){ds.trackPoints=String(trackDrawn);ds.compared=String(joinsDrawn);ds.cdfPoints=String(cdfPoints);
  ds.ratioFixes=String(ratioFixes);ds.within=String(ratioWithin);ds.ratioLeft=String(ratioLeft);
  ds.percentiles=JSON.stringify(percentiles);}
ds.renderMs=performance.now().toFixed(0);ds.drawn="yes";
})();
</script>
</body></html>
)JS";

}  // namespace trace_tools
